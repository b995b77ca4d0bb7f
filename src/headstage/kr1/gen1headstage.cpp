/*
 * Drives the LED pin, and tries again after a timeout until the model's number of attempts is used
 * up.
 */
#include "headstage/kr1/gen1headstage.h"

namespace Karvelonite {

bool gen1headstage::setLEDState(bool on)
{
    const Origin origin{m_model.className, "setLEDState"};
    for (int attempt = 1; !tolerate<kr_timeout_exception>([&] { driveLEDPin(on); }); ++attempt) {
        // With 4 attempts, three timeouts are logged as retries and the fourth is thrown to the
        // caller.
        if (attempt == m_model.ledAttempts) {
            if (m_model.reportsLEDTimeout)
                origin.error("Unable to set LED to ", on, " (timeout)");
            throw kr_timeout_exception{};
        }
        origin.log(m_model.ledRetryLevel, "retry set state: ", on);
    }
    return true;
}

} // namespace Karvelonite
