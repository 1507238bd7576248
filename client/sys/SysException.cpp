#include "client/sys/SysException.h"

#include "client/sys/ErrorCodeText.h"

#include <utility>

namespace SYS
{

SysException::SysException(DWORD code, std::string operation, int line, std::string file)
    : m_code(code), m_line(line), m_file(std::move(file)), m_operation(std::move(operation))
{
}

const char* SysException::what() const noexcept
{
    try {
        std::string text = "Exception: " + errorCodeText(m_code);
        // A text handed out earlier must stay valid: replace it only when it
        // changed.
        if (text != m_message)
            m_message = std::move(text);
    } catch (...) {
        return "Exception";
    }
    return m_message.c_str();
}

} // namespace SYS
