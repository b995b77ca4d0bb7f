#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

/// Makes driver calls fail. One fault is planned at a time; `n` = 1 is the very next call.
///
/// Calls that a stream thread makes are not counted, since their number depends on real time, and
/// so can be failed by name only. A failed call has no effect, except that FT_Close and the
/// Delete calls still give their handle back. FT_AbortPipe and FT_ReleaseOverlapped, whose results
/// nobody can act on, are neither counted nor failed.
class Faults
{
public:
    /// The status of a failed call, in either driver.
    static constexpr std::uint32_t kStatus = 4;

    enum class Driver
    {
        d3xx,
        fpgaManager,
    };

    /// Driver calls counted so far.
    std::uint64_t calls() const { return m_calls; }
    /// Those of one driver.
    std::uint64_t calls(Driver driver) const { return m_callsOf[static_cast<int>(driver)]; }

    void failAt(std::uint64_t n) { plan({Effect::fail, n, false}); }
    /// The n-th call and all after it, until clear().
    void failFrom(std::uint64_t n) { plan({Effect::fail, n, true}); }
    /// Cuts a USB request or reply short. Any other call is unharmed.
    void shortenAt(std::uint64_t n) { plan({Effect::shorten, n, false}); }
    /// Fails the n-th call of one function, on any thread. "transfer" names the completion of a
    /// PCIe stream transfer.
    void fail(std::string function, std::uint64_t n = 1)
    {
        plan({Effect::fail, n, false, std::move(function)});
    }
    /// Fails the n-th call of one FpgaManager function that reports its status through an output,
    /// as fail() does, but leaves that output as it was: a driver that writes it on success only.
    /// A call that returns its status, such as MmAccessApi_Create, fails as with fail().
    void failWithoutStatus(std::string function, std::uint64_t n = 1)
    {
        plan({Effect::failWithoutStatus, n, false, std::move(function)});
    }
    /// Makes the n-th call of an FpgaManager function that creates an object report success but
    /// give no object: a driver that has run out of them. DeviceApi_CreateObj and
    /// TransferApi_CreateObj write success to their status output and return null; a call that
    /// returns its status, such as MmAccessApi_Create or StreamApi_Create, returns success and
    /// leaves its object output as it was.
    void succeedWithoutObject(std::string function, std::uint64_t n = 1)
    {
        plan({Effect::succeedWithoutObject, n, false, std::move(function)});
    }
    /// Makes the n-th call of an FpgaManager function that creates an object make it but not
    /// report success. DeviceApi_CreateObj and TransferApi_CreateObj return it and leave their
    /// status output as it was: a driver that writes it on failure only. A call that returns its
    /// status writes the object to its output and returns a failure: a driver that fails after
    /// making its object, and leaves it to its caller.
    void createWithoutStatus(std::string function, std::uint64_t n = 1)
    {
        plan({Effect::createWithoutStatus, n, false, std::move(function)});
    }
    /// The n-th call of one function and all after it, until clear(): a driver that has taken to
    /// refusing one request.
    void keepFailing(std::string function, std::uint64_t n = 1)
    {
        plan({Effect::fail, n, true, std::move(function)});
    }
    /// Makes the n-th call of one function, on any thread, report `excess` bytes more than the
    /// read it finishes was given room for, whether the read filled or timed out: a driver that
    /// has lost count. For FT_GetOverlappedResult.
    void overcount(std::string function, std::uint32_t excess, std::uint64_t n = 1)
    {
        plan({Effect::overcount, n, false, std::move(function), excess});
    }
    void clear();

    /// From now on FpgaManager calls back each transfer that StreamApi_Close cancels, with a failed
    /// status, on its completion thread and before the close returns: a driver may report a
    /// cancelled transfer as it reports any other that did not complete. clear() leaves this be.
    void callBackCancelledTransfers(bool callBack = true) { m_callsBackCancelled = callBack; }
    /// How many it has called back so far.
    std::uint64_t cancelledTransfersCalledBack() const { return m_cancelledCalledBack; }

    /// Whether the fault planned last has been reached.
    bool hasStruck() const { return m_hasStruck; }

    // The rest is for the drivers.

    enum class Effect
    {
        none,
        fail,
        shorten,
        overcount,
        failWithoutStatus,
        succeedWithoutObject,
        createWithoutStatus,
    };
    struct Fate
    {
        Effect effect = Effect::none;
        std::uint32_t excess = 0; ///< of an overcount
    };

    /// Counts a call and decides its fate.
    Fate onCall(std::string_view function);
    bool fails(std::string_view function)
    {
        const Effect effect = onCall(function).effect;
        return effect == Effect::fail || effect == Effect::failWithoutStatus;
    }

    bool callsBackCancelledTransfers() const { return m_callsBackCancelled; }
    void onCancelledTransferCalledBack() { ++m_cancelledCalledBack; }

    static void markStreamThread();
    static bool isStreamThread();

private:
    struct Plan
    {
        Effect effect;
        std::uint64_t countdown;
        bool lasting;
        std::string function = {};
        std::uint32_t excess = 0;
    };

    void plan(Plan fault);

    std::atomic<std::uint64_t> m_calls = 0;
    std::atomic<std::uint64_t> m_callsOf[2] = {0, 0};
    std::atomic<bool> m_hasStruck = false;
    std::atomic<bool> m_callsBackCancelled = false;
    std::atomic<std::uint64_t> m_cancelledCalledBack = 0;
    std::mutex m_mutex;
    std::optional<Plan> m_plan;
};

} // namespace sim
