// What sorbek.exe and ravnik.exe tell about themselves, read back from the built programs the way
// Windows reads it: the version resource through the version API that Explorer's Properties use,
// the manifest through the activation-context API that starts every process, and the PE header
// from the file's bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/wide_text_win32.h"

namespace tvc::testing {
namespace {

struct Program {
  std::string path;
  std::string name;
  std::string checks;  // what its description says it checks
};

const Program kPrograms[] = {
    {SORBEK_PATH, "sorbek", "checks TVC CAS tape images"},
    {RAVNIK_PATH, "ravnik", "checks TVC TTP tape images"},
};

// The project's version, as CMakeLists.txt sets it.
const std::string kVersion = PROJECT_VERSION;

// The site that the report's footer names first.
const std::string kSite = "https://sorbek-ravnik.example/";

// The version in the four parts that resources and manifests spell: "1.0.0" is "1.0.0.0".
std::string FourPartVersion(std::string version) {
  for (auto dots = std::count(version.begin(), version.end(), '.'); dots < 3; ++dots) {
    version += ".0";
  }
  return version;
}

// The line of `text` that starts at `start`, without its line end.
std::string LineAt(const std::string& text, std::size_t start) {
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string FileText(const std::string& path) {
  std::ifstream file(std::filesystem::path(WideFromUtf8(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A program's version resource, as the version API reads it.
class VersionResource {
 public:
  explicit VersionResource(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!::GetFileVersionInfoW(wide.c_str(), 0, size, data_.data())) data_.clear();
  }

  bool present() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    const auto* fixed =
        static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", sizeof(VS_FIXEDFILEINFO)));
    return fixed != nullptr && fixed->dwSignature == VS_FFI_SIGNATURE ? fixed : nullptr;
  }

  // The languages and code pages that its texts come in, each as "llllcccc" in hexadecimal.
  std::vector<std::string> Translations() const {
    struct LanguageAndCodePage {
      WORD language;
      WORD code_page;
    };
    std::vector<std::string> translations;
    UINT size = 0;
    const void* value = Query(L"\\VarFileInfo\\Translation", 0, &size);
    if (value == nullptr) return translations;
    const auto* entries = static_cast<const LanguageAndCodePage*>(value);
    for (UINT index = 0; index < size / sizeof(LanguageAndCodePage); ++index) {
      char text[9];
      std::snprintf(text, sizeof text, "%04x%04x", entries[index].language,
                    entries[index].code_page);
      translations.push_back(text);
    }
    return translations;
  }

  // One of its texts in the first language it names, in UTF-8; std::nullopt when there is none.
  std::optional<std::string> Text(const std::string& key) const {
    const std::vector<std::string> translations = Translations();
    if (translations.empty()) return std::nullopt;
    const std::wstring path =
        WideFromUtf8("\\StringFileInfo\\" + translations.front() + "\\" + key);
    UINT characters = 0;
    const auto* text = static_cast<const wchar_t*>(Query(path.c_str(), 0, &characters));
    if (text == nullptr) return std::nullopt;
    // The count includes the closing zero, where there is one.
    return Utf8FromWide(std::wstring_view(text, wcsnlen(text, characters)));
  }

 private:
  const void* Query(const wchar_t* path, UINT least_size, UINT* size = nullptr) const {
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data_.data(), path, &value, &length) || length < least_size) {
      return nullptr;
    }
    if (size != nullptr) *size = length;
    return value;
  }

  std::vector<std::uint8_t> data_;
};

TEST(WindowsProgramTest, VersionResourceTellsTheVersionWhatTheToolChecksAndTheLicence) {
  // LICENSE opens with the licence's name; a line further down holds the copyright.
  const std::string licence = FileText(LICENSE_PATH);
  const std::string licence_name = LineAt(licence, 0);
  ASSERT_FALSE(licence_name.empty());
  const std::size_t copyright_start = licence.find("Copyright (c) ");
  ASSERT_NE(copyright_start, std::string::npos);
  const std::string copyright = LineAt(licence, copyright_start);

  const std::string four_parts = FourPartVersion(kVersion);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const VersionResource resource(program.path);
    ASSERT_TRUE(resource.present()) << "no version resource in " << program.path;

    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    ASSERT_NE(fixed, nullptr);
    const auto parts = [](DWORD high, DWORD low) {
      return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
             std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
    };
    EXPECT_EQ(parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS), four_parts);
    EXPECT_EQ(parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS), four_parts);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "marked debug or pre-release";
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // U.S. English in UTF-16, the language that Windows falls back to.
    EXPECT_EQ(resource.Translations(), std::vector<std::string>{"040904b0"});
    EXPECT_EQ(resource.Text("FileVersion"), kVersion);
    EXPECT_EQ(resource.Text("ProductVersion"), kVersion);
    EXPECT_EQ(resource.Text("ProductName"), "sorbek and ravnik");
    EXPECT_EQ(resource.Text("InternalName"), program.name);
    EXPECT_EQ(resource.Text("OriginalFilename"), program.name + ".exe");
    const std::string description = resource.Text("FileDescription").value_or("");
    EXPECT_EQ(description.rfind(program.name + ": ", 0), 0u) << description;
    EXPECT_NE(description.find(program.checks), std::string::npos) << description;
    const std::string legal = resource.Text("LegalCopyright").value_or("");
    EXPECT_NE(legal.find(copyright), std::string::npos) << legal;
    EXPECT_NE(legal.find(licence_name), std::string::npos) << legal;
    EXPECT_EQ(resource.Text("Comments"), kSite);
  }
}

// The manifest resource that Windows reads when it starts a program.
std::string ManifestText(const std::string& path) {
  const HMODULE module =
      ::LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return {};
  std::string text;
  const HRSRC resource = ::FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  const HGLOBAL loaded = resource == nullptr ? nullptr : ::LoadResource(module, resource);
  const void* bytes = loaded == nullptr ? nullptr : ::LockResource(loaded);
  if (bytes != nullptr) {
    text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, resource));
  }
  ::FreeLibrary(module);
  return text;
}

// Every match of the first group of `pattern` in `text`.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> matches;
  const std::regex regex(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), regex);
       it != std::sregex_iterator(); ++it) {
    matches.insert((*it)[1].str());
  }
  return matches;
}

TEST(WindowsProgramTest, ManifestRunsAsTheUserOnVistaTo11InTheAnsiCodePage) {
  const std::set<std::string> vista_to_11 = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string manifest = ManifestText(program.path);
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << program.path;
    EXPECT_EQ(Matches(manifest, R"(<assemblyIdentity [^>]*\bversion="([^"]*)\")"),
              std::set<std::string>{FourPartVersion(kVersion)});
    EXPECT_EQ(Matches(manifest, R"(<supportedOS Id="([^"]*)\")"), vista_to_11);
    // A code page of its own would change the bytes of every name in the report.
    EXPECT_EQ(Matches(manifest, R"(<([\w:]*activeCodePage)\b)"), std::set<std::string>{});

    // The system's own reading of it: it takes the manifest and asks for no elevation.
    const std::wstring path = WideFromUtf8(program.path);
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    const HANDLE context = ::CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE)
        << "the system refuses the manifest, error " << ::GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION run_level = {};
    SIZE_T written = 0;
    EXPECT_TRUE(::QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext,
                               &run_level, sizeof run_level, &written));
    EXPECT_EQ(run_level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(run_level.UiAccess, 0u);
    ::ReleaseActCtx(context);
  }
}

// The header's versions, read from the file: each field bounded by the file's length.
struct HeaderVersions {
  WORD subsystem = 0;
  WORD subsystem_major = 0, subsystem_minor = 0;
  WORD os_major = 0, os_minor = 0;
};

std::optional<HeaderVersions> ReadHeaderVersions(const std::string& bytes) {
  IMAGE_DOS_HEADER dos;
  if (bytes.size() < sizeof dos) return std::nullopt;
  std::memcpy(&dos, bytes.data(), sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return std::nullopt;
  const auto offset = static_cast<std::size_t>(dos.e_lfanew);
  IMAGE_NT_HEADERS64 nt;
  if (offset > bytes.size() || bytes.size() - offset < sizeof nt) return std::nullopt;
  std::memcpy(&nt, bytes.data() + offset, sizeof nt);
  if (nt.Signature != IMAGE_NT_SIGNATURE ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    return std::nullopt;
  }
  const IMAGE_OPTIONAL_HEADER64& optional = nt.OptionalHeader;
  return HeaderVersions{optional.Subsystem, optional.MajorSubsystemVersion,
                        optional.MinorSubsystemVersion, optional.MajorOperatingSystemVersion,
                        optional.MinorOperatingSystemVersion};
}

// The programs import functions that Windows Vista brought (GetFileInformationByHandleEx,
// GetTickCount64): their header names Vista, Windows 6.0, as the oldest they run on, so that an
// older Windows refuses them at once instead of failing on a missing function.
TEST(WindowsProgramTest, HeaderNamesVistaAsTheOldestWindows) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string bytes = FileText(program.path);
    EXPECT_NE(bytes.find("GetFileInformationByHandleEx"), std::string::npos)
        << "no longer imports the Vista function: the oldest Windows may be older now";
    const std::optional<HeaderVersions> header = ReadHeaderVersions(bytes);
    ASSERT_TRUE(header.has_value()) << "no 64-bit PE header in " << program.path;
    EXPECT_EQ(header->subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_EQ(header->subsystem_major, 6);
    EXPECT_EQ(header->subsystem_minor, 0);
    EXPECT_EQ(header->os_major, 6);
    EXPECT_EQ(header->os_minor, 0);
  }
}

}  // namespace
}  // namespace tvc::testing
