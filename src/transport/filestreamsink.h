#pragma once

#include "transport/consumer.h"

#include <fstream>

namespace Karvelonite {

/// The tap for recording a basestation's raw stream. No export gives it a file, so it discards all.
class FileStreamSink final : public RawConsumer
{
public:
    void OnData(const RawBuffer& buffer) override
    {
        if (m_enabled && m_file.is_open())
            m_file.write(reinterpret_cast<const char*>(buffer.data),
                         static_cast<std::streamsize>(buffer.count));
    }

    void reset() override {}

private:
    std::ofstream m_file;
    bool m_enabled = false;
};

} // namespace Karvelonite
