/*
 * Converts between UTF-8 and UTF-16 for Windows calls and turns Windows error codes into this
 * program's errors. Widen and Narrow each call the converter twice, first to size the result and
 * then to fill it; PathError builds its text on WinErrorText.
 */
#include "internal/platform/sys_error_win32.h"

namespace ploven::platform::sys {

std::wstring Widen(std::string_view s) {
  if (s.empty()) return std::wstring();
  // With no output buffer the call returns the needed length in UTF-16 units; giving the byte
  // count converts exactly s, with no terminating zero needed.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string WinErrorText(DWORD err) {
  wchar_t buf[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // English first, so messages read the same on every machine.
  DWORD n = FormatMessageW(flags, nullptr, err, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf,
                           static_cast<DWORD>(std::size(buf)), nullptr);
  // When err has no US English text, language 0 lets the system pick a language.
  if (n == 0) {
    n = FormatMessageW(flags, nullptr, err, 0, buf, static_cast<DWORD>(std::size(buf)), nullptr);
  }
  if (n == 0) return "winapi error #" + std::to_string(err);
  std::string text = Narrow(std::wstring_view(buf, n));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Error PathError(std::string_view op, std::string_view path, DWORD err) {
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += WinErrorText(err);
  // Three codes count as missing: no such file, no such folder, and an unreachable network path.
  const bool missing =
      err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_BAD_NETPATH;
  return Error(std::move(message), missing ? Error::Kind::kNotExist : Error::Kind::kOther);
}

}  // namespace ploven::platform::sys
