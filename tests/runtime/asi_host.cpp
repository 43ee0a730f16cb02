// Host program for the plug-in under Wine: it loads the built Velmarra.asi from a throw-away folder
// (with the shipped translation table in its data folder), calls InitializeASI twice as a loader
// might, and checks from the files what start-up did. This program is no game, so the plug-in must
// refuse to hook it after a complete start-up.
//
//   asi_host <Velmarra.asi> <languages.tsv>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int g_failures = 0;

void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The plug-in's own default settings text: CR LF line ends, the last line ended too.
const char kDefaultSettings[] =
    "[World]\r\n"
    "AutoRestore=1\r\n"
    "; Set 0 to disable natural returns. F9 still allows a manual reunion.\r\n"
    "\r\n"
    "[Interface]\r\n"
    "ScalePercent=100\r\n"
    "AutoCloseSeconds=0\r\n";

// The log's lines without their tick counts; every line must be "<digits> <message>" ended by CR LF.
std::vector<std::string> LogMessages(const fs::path& file) {
  const std::string text = ReadBytes(file);
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    Expect(end != std::string::npos, "every log line ends with CR LF");
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t blank = line.find(' ');
    Expect(blank != std::string::npos && blank > 0 &&
               line.find_first_not_of("0123456789") == blank,
           "log line starts with the tick count: " + line);
    out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    at = end + 2;
  }
  return out;
}

int Run(const fs::path& plugin, const fs::path& languages) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path root = fs::path(temp) / (L"velmarra-runtime-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                          std::to_wstring(GetTickCount()));
  const fs::path data = root / L"Velmarra";
  std::error_code error;
  fs::create_directories(data, error);
  if (!error) fs::copy_file(plugin, root / L"Velmarra.asi", error);
  if (!error) fs::copy_file(languages, data / L"languages.tsv", error);
  if (error) {
    std::printf("FAILED: laying out the folder: %s\n", error.message().c_str());
    return 1;
  }

  HMODULE module = LoadLibraryW((root / L"Velmarra.asi").c_str());
  Expect(module != nullptr, "Velmarra.asi loads");
  if (module == nullptr) return 1;
  // Loading alone touches no file.
  Expect(!fs::exists(data / L"settings.ini") && !fs::exists(data / L"Velmarra.log"), "loading writes nothing");

  auto initialize = reinterpret_cast<void (*)()>(GetProcAddress(module, "InitializeASI"));
  Expect(initialize != nullptr, "InitializeASI is exported undecorated");
  if (initialize == nullptr) return 1;
  initialize();

  Expect(fs::is_directory(data), "the data folder Velmarra lies beside the plug-in");
  Expect(ReadBytes(data / L"settings.ini") == kDefaultSettings, "the default settings.ini, with CR LF");
  const std::vector<std::string> expected = {
      "AUDIO ready; voice=45 honor=10",
      "Velmarra 0.12.5 initialized; persistent identities=0",
      "HOOK REFUSED: unsupported executable or multiplayer.",
  };
  const std::vector<std::string> lines = LogMessages(data / L"Velmarra.log");
  Expect(lines == expected, "the log holds the audio and start-up lines and then the refusal");
  for (const std::string& line : lines) std::printf("log: %s\n", line.c_str());
  Expect(!fs::exists(data / L"velmarra.dat"), "no archive is written at start-up");

  // A second call returns at once.
  const std::string logBefore = ReadBytes(data / L"Velmarra.log");
  initialize();
  Expect(ReadBytes(data / L"Velmarra.log") == logBefore, "a second InitializeASI logs nothing");

  FreeLibrary(module);
  fs::remove_all(root, error);
  if (g_failures == 0) std::printf("PASSED\n");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: %s <Velmarra.asi> <languages.tsv>\n", argv[0]);
    return 2;
  }
  return Run(fs::absolute(argv[1]), fs::absolute(argv[2]));
}
