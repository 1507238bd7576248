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
        m_message = "Exception: " + errorCodeText(m_code);
    } catch (...) {
        return "Exception";
    }
    return m_message.c_str();
}

} // namespace SYS
