#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the fixed names of the files a write makes, and their opening and removal as themselves.
// Guarantees that such a file is removed only through a handle checked to reach it at its name: a
// plain file of one name (or the file expected), never what a link there leads to, so that nothing
// that another process put at a name since goes.

// The files a write makes: the copy that takes the settings file's place, a second name for the old
// file while the copy goes in (to see what it held at the last moment), and the file a change in
// place is proved in. Their names come from a few fixed ones, so that what writes that were ended
// in the middle leave is bounded.
struct MadeName {
    const char *prefix;
    const char *suffix;
};
constexpr MadeName kCopyName{"dxerror.", ".new"};
constexpr MadeName kOldName{"dxerror.", ".old"};
constexpr MadeName kProofName{"kastru-proof.", ".tmp"};
// A proof made beside the settings file, where %TEMP% cannot take it, is a file of the new bytes
// there, as a copy is, and takes a copy's name: the sweep then knows it as one.
constexpr MadeName kProofBesideName = kCopyName;
constexpr char kNameDigits[] = "0123";
constexpr size_t kNamesOfAKind = sizeof kNameDigits - 1;

std::string MadePath(const std::string &folder, const MadeName &name, size_t n)
{
    return folder + name.prefix + kNameDigits[n] + name.suffix;
}

// A fixed name that a file stands at already: a leftover of a write that was ended, or another's.
bool IsTaken(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// The file at `path`, opened as itself to be renamed or removed: only when it is the file `expected`
// names, or, without one, a plain file of this one name or a second name of `alsoSame`.
DWORD OpenMade(const std::string &path, const FileFacts *expected, const FileFacts *alsoSame, DWORD access,
               DWORD share, Handle &file)
{
    file = Handle(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                platform::IsWindows9x() ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return ErrorOr(ERROR_FILE_NOT_FOUND);
    FileFacts facts;
    const bool ours =
        FactsOf(file.get(), facts) &&
        !(facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        ReachedDirectly(file.get(), path) &&
        (expected ? facts.SameFile(*expected) : facts.links == 1 || (alsoSame && facts.SameFile(*alsoSame)));
    if (!ours) {
        file.Close();
        return ERROR_FILE_EXISTS;
    }
    return ERROR_SUCCESS;
}

// Removes the file at `path` where OpenMade finds it, through the handle that checked it.
bool RemoveMade(const std::string &path, const FileFacts *expected, const FileFacts *alsoSame = nullptr)
{
    const Native &native = Native::Get();
    if (!native.Present())
        return ::DeleteFileA(path.c_str()) != 0;
    Handle file;
    if (OpenMade(path, expected, alsoSame, DELETE | FILE_READ_ATTRIBUTES,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file) != ERROR_SUCCESS)
        return false;
    BOOLEAN remove = TRUE;
    return native.Set(file.get(), &remove, sizeof remove, kFileDispositionInformation) == ERROR_SUCCESS;
}

// The name a file that this write made stands at, for as long as the file does: a sweep in the
// middle of the write passes over every such name.
class OwnName {
public:
    OwnName() : next_(first_) { first_ = this; }
    ~OwnName()
    {
        OwnName **link = &first_;
        while (*link != this)
            link = &(*link)->next_;
        *link = next_;
    }
    OwnName(const OwnName &) = delete;
    OwnName &operator=(const OwnName &) = delete;

    static bool Holds(const std::string &path)
    {
        for (const OwnName *own = first_; own; own = own->next_)
            if (!own->path.empty() && lstrcmpiA(own->path.c_str(), path.c_str()) == 0)
                return true;
        return false;
    }

    // Empty while no file of this write stands at it.
    std::string path;

private:
    OwnName *next_;
    // Every OwnName that lives, newest first.
    static inline OwnName *first_ = nullptr;
};

// Removes the settings file itself, through the handle that checked it: the name is looked up once,
// so that nothing another process puts at it meanwhile goes in its place. A link that the platform
// shows (Windows Vista and later) is removed as the link it is. One it does not show as a link,
// Wine's link to a Unix file, cannot be removed without what it leads to, someone else's file: that
// is refused. Windows 9x has neither links nor a removal through a handle.
DWORD RemoveSettingsFileItself()
{
    const Native &native = Native::Get();
    if (!native.Present())
        return ::DeleteFileA(kSettingsPath) ? static_cast<DWORD>(ERROR_SUCCESS)
                                            : ErrorOr(ERROR_ACCESS_DENIED);
    const Handle file(::CreateFileA(kSettingsPath, DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return ErrorOr(ERROR_FILE_NOT_FOUND);
    FileFacts facts;
    if (!FactsOf(file.get(), facts))
        return ErrorOr(ERROR_ACCESS_DENIED);
    if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) || !ReachedDirectly(file.get(), kSettingsPath))
        return ERROR_ACCESS_DENIED;
    BOOLEAN remove = TRUE;
    return native.Set(file.get(), &remove, sizeof remove, kFileDispositionInformation);
}
