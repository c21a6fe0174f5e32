/*
 * Reads the producer path from the environment, empty when the variable is unset.
 */
#include "gentl/ProducerPath.h"

#include "platform/win32.h"

namespace zeb::cam {

std::wstring GetCtiPath()
{
    const wchar_t* value = _wgetenv(kCtiVariable);
    return value ? std::wstring(value) : std::wstring();
}

}  // namespace zeb::cam
