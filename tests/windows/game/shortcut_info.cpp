// shortcut_info: prints what a shortcut (.lnk) starts, as Windows' shell reads it: "target PATH"
// and "folder PATH", the working folder the program is started in.
#define WIN32_LEAN_AND_MEAN
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The length of -1 makes both calls count the terminating null, which the last resize drops:
// "C:\a" measures 5 bytes and returns 4. When measuring fails, size is 0 and the one-byte string
// shrinks to empty.
std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Needs COM initialised on the calling thread; returns main's exit status, 0 only once both paths
// are printed.
int Print(const wchar_t* file) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        std::fprintf(stderr, "shortcut_info: no shell link object\n");
        return 1;
    }
    IPersistFile* persist = nullptr;
    int status = 1;
    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    // Each step relies on the one before, so the first failure skips the rest. SLGP_RAWPATH leaves
    // environment variables in the target unexpanded.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file, STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
        std::printf("target %s\nfolder %s\n", Utf8(target).c_str(), Utf8(folder).c_str());
        status = 0;
    } else {
        std::fprintf(stderr, "shortcut_info: cannot read %s\n", Utf8(file).c_str());
    }
    // Still null if QueryInterface failed, but held if a later step did.
    if (persist != nullptr) {
        persist->Release();
    }
    link->Release();
    return status;
}

}  // namespace

int main() {
    int argc = 0;
    // The wide command line keeps file names that the ANSI code page cannot hold.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fprintf(stderr, "usage: shortcut_info FILE.lnk\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Print(argv[1]);
    // Print has released its interfaces by now, as must happen before COM closes.
    CoUninitialize();
    LocalFree(argv);
    return status;
}
