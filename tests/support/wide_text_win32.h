// UTF-8, as the tests spell names, and UTF-16, as Windows takes them, converted by the system
// itself rather than by the code under test.
#ifndef TVC_TESTS_SUPPORT_WIDE_TEXT_WIN32_H_
#define TVC_TESTS_SUPPORT_WIDE_TEXT_WIN32_H_

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tvc::testing {

// `utf8` in UTF-16; throws when it is no UTF-8, which no test means to hand over.
inline std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const auto bytes = static_cast<int>(utf8.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
  if (length <= 0) throw std::runtime_error("not UTF-8: " + std::string(utf8));
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(), length);
  return wide;
}

// `wide` in UTF-8.
inline std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const auto units = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_WIDE_TEXT_WIN32_H_
