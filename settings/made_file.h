#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns a file that a write makes under one of the fixed names: a copy, a proof, or a second name of
// the old file. Guarantees that it goes when its owner goes, through a handle that reaches this
// very file, unless it took the settings file's place; and that it takes that place in one step.

// Tries each of a made file's fixed names in turn until `attempt` takes one; where all are taken,
// the leftovers of ended writes are removed and the names tried once more.
template <class Attempt> DWORD FirstFreeName(const std::string &folder, const MadeName &name, Attempt attempt)
{
    DWORD error = ERROR_FILE_EXISTS;
    for (int round = 0; round < 2 && IsTaken(error); ++round) {
        if (round == 1)
            RemoveAllLeftovers();
        for (size_t n = 0; n < kNamesOfAKind && IsTaken(error); ++n)
            error = attempt(MadePath(folder, name, n));
    }
    return error;
}

class MadeFile {
public:
    MadeFile() = default;
    ~MadeFile() { Remove(); }
    MadeFile(const MadeFile &) = delete;
    MadeFile &operator=(const MadeFile &) = delete;

    DWORD Create(const std::string &folder, const MadeName &name)
    {
        return FirstFreeName(folder, name, [this](const std::string &path) {
            file_ = Handle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_ && FactsOf(file_.get(), facts_)) {
                name_.path = path;
                return static_cast<DWORD>(ERROR_SUCCESS);
            }
            const DWORD error = ErrorOr(ERROR_FILE_EXISTS);
            file_.Close();
            return error;
        });
    }
    // A second name for `file` (Windows 2000 and later, and Wine), made while `file` is held open.
    DWORD Link(const std::string &folder, const MadeName &name, const std::string &target, HANDLE file)
    {
        using CreateHardLink = BOOL(WINAPI *)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
        static const auto link = platform::Lookup<CreateHardLink>("kernel32.dll", "CreateHardLinkA");
        if (!link || !FactsOf(file, facts_))
            return ERROR_CALL_NOT_IMPLEMENTED;
        return FirstFreeName(folder, name, [&](const std::string &path) {
            if (!link(path.c_str(), target.c_str(), nullptr))
                return ErrorOr(ERROR_FILE_EXISTS);
            name_.path = path;
            return static_cast<DWORD>(ERROR_SUCCESS);
        });
    }
    HANDLE handle() const { return file_.get(); }
    const std::string &path() const { return name_.path; }
    const FileFacts &facts() const { return facts_; }
    void Close() { file_.Close(); }
    // Opened again by its name for reading, and checked to be this file still.
    DWORD Reopen(DWORD access, DWORD share)
    {
        return OpenMade(name_.path, &facts_, nullptr, access, share, file_);
    }

    bool StillAtItsName() const { return NameReaches(name_.path, facts_, Reach::Directly); }
    // Whether the file at `target` is this one, reached without a link: what a rename through the
    // handle was to put there.
    bool Arrived(const std::string &target) const { return NameReaches(target, facts_, Reach::Directly); }
    // Readies the copy to take a file's place: opened again through a handle that keeps writers
    // out, checked to be this file and to hold `parts` still, so that what takes the place is what
    // was proved. kChangedMeanwhile where another process (a Linux one, which no sharing keeps out)
    // put something else at its name or wrote it: the write starts again.
    DWORD Prepare(std::initializer_list<std::string_view> parts)
    {
        if (!Native::Get().Present())
            return ERROR_SUCCESS;
        const DWORD error = OpenMade(name_.path, &facts_, nullptr, DELETE | SYNCHRONIZE | GENERIC_READ,
                                     FILE_SHARE_READ, moving_);
        if (error != ERROR_SUCCESS)
            return error == ERROR_FILE_EXISTS || error == ERROR_FILE_NOT_FOUND ? kChangedMeanwhile : error;
        return Holds(moving_.get(), parts) ? static_cast<DWORD>(ERROR_SUCCESS) : kChangedMeanwhile;
    }
    // Takes `target`'s place in one step, with nothing but the rename itself: the moment between
    // letting go of the target and this is as short as the platform makes it. `overReadOnly`
    // replaces also what is marked read-only there (Windows 10 1809 and later, and Wine 10, which
    // else refuse it; Wine 8 and older Windows refuse the flag and replace it anyway or refuse).
    DWORD Commit(const std::wstring &ntTarget, const std::string &target, bool replace,
                 bool overReadOnly = false)
    {
        const Native &native = Native::Get();
        if (!native.Present())
            return MoveByName(target, replace);
        std::string information(sizeof(FILE_RENAME_INFORMATION) + 2 * ntTarget.size(), '\0');
        auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(information.data());
        rename->FileNameLength = static_cast<ULONG>(2 * ntTarget.size());
        std::memcpy(rename->FileName, ntTarget.data(), 2 * ntTarget.size());
        DWORD error = ERROR_INVALID_FUNCTION;
        if (overReadOnly) {
            // The extended form's flags stand where the plain form has its one BOOLEAN.
            constexpr ULONG kReplaceIfExists = 0x1;
            constexpr ULONG kIgnoreReadOnly = 0x40;
            const ULONG flags = (replace ? kReplaceIfExists : 0) | kIgnoreReadOnly;
            std::memcpy(information.data(), &flags, sizeof flags);
            error = native.Set(moving_.get(), information.data(), static_cast<ULONG>(information.size()),
                               kFileRenameInformationEx);
            std::memset(information.data(), 0, sizeof flags);
        }
        // The plain form where the extended one was not asked for, or is not known (Wine 8, and
        // Windows before 10 1809).
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER) {
            rename->ReplaceIfExists = replace;
            error = native.Set(moving_.get(), information.data(), static_cast<ULONG>(information.size()),
                               kFileRenameInformation);
        }
        moving_.Close();
        if (error == ERROR_SUCCESS)
            name_.path.clear();
        return error;
    }

private:
    // Windows 9x has no MoveFileEx and no rename through a handle. The closest it offers is to
    // delete the file and rename the copy, which leaves a moment without a file (a game starting
    // then sees its defaults) but never a part.
    DWORD MoveByName(const std::string &target, bool replace)
    {
        if (!::MoveFileExA(name_.path.c_str(), target.c_str(),
                           (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) &&
            ::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return ::GetLastError();
        if (::GetFileAttributesA(name_.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (replace && !::DeleteFileA(target.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                return ::GetLastError();
            if (!::MoveFileA(name_.path.c_str(), target.c_str()))
                return ::GetLastError();
        }
        name_.path.clear();
        return ERROR_SUCCESS;
    }
    void Remove()
    {
        file_.Close();
        if (!name_.path.empty())
            RemoveMade(name_.path, &facts_);
        name_.path.clear();
    }

    Handle file_;
    Handle moving_;
    OwnName name_;
    FileFacts facts_;
};
