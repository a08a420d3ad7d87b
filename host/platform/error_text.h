#pragma once
// The text of an error code in UTF-8. The C++ libraries give Windows' own messages in the
// ANSI code page (a Chinese system's then arrive garbled), so those are read as UTF-16.
#include <string>
#include <system_error>

#ifdef _WIN32
#include "platform/win_text.h"
#endif

namespace pavu {

inline std::string errorText(const std::error_code& ec) {
#ifdef _WIN32
    if (ec.category() == std::system_category()) {
        wchar_t* text = nullptr;
        DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, DWORD(ec.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring message(text ? text : L"", n);
        LocalFree(text);
        while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
            message.pop_back();
        if (!message.empty()) return narrow(message);
    }
#endif
    return ec.message();
}

}  // namespace pavu
