// Conversions between windows-1251 (the texts held inside the system) and Unicode at the edges.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvello::cp1251 {

// The Unicode code point of a windows-1251 byte (0x98, which has none, maps to U+FFFD).
char32_t ToUnicode(unsigned char byte);
// The windows-1251 byte of a code point, or -1 when windows-1251 cannot hold it.
int FromUnicode(char32_t codePoint);

// UTF-8 to windows-1251: a malformed sequence counts as U+FFFD, and every character that
// windows-1251 cannot hold becomes "?".
std::string FromUtf8(std::string_view utf8);
// The same conversion in the text's own memory (the result is never longer).
void FromUtf8InPlace(std::string& text);
// The same conversion from [in, in + size) to out, which may be in itself (out <= in); answers
// the length written, never more than size. out has room for size bytes: those after the length
// answered may be written over. A text cut just before an ASCII byte converts in two parts
// exactly as it does whole.
std::size_t FromUtf8Into(const char* in, std::size_t size, char* out);
// windows-1251 to UTF-8, for display and for the file system.
std::string ToUtf8(std::string_view text);
// Lower case of the Latin and Cyrillic letters (Ё/ё included), for names compared regardless of
// case: file names against their patterns, worksheet names against each other.
std::string FoldCase(std::string_view text);

// A path as UTF-8 for messages: the native bytes on POSIX (whatever they are), the UTF-8 form of
// the wide name on Windows (where path::string() would go through the ANSI code page and fail on
// what that cannot hold).
std::string PathToUtf8(const std::filesystem::path& path);
// A command-line argument or setting given as UTF-8 as a path (on POSIX its bytes as they are).
std::filesystem::path PathFromUtf8(std::string_view utf8);

// A path as windows-1251 text ("?" for what it cannot hold) and back.
std::string FromPath(const std::filesystem::path& path);
std::filesystem::path ToPath(std::string_view text);

}  // namespace tarvello::cp1251
