/* What MinGW-w64's C++ library, its libmingwex and googletest call that crtdll.dll, the C runtime of
 * every Windows from 95 on, lacks or names otherwise: Debian's libcrtdll.a brings none of it. Each
 * is built on what crtdll.dll and kernel32 export on Windows 95, and linked only where called. */

/* The runtime's own printf functions, not MinGW's, which write through __ms_fwprintf below. */
#define __USE_MINGW_ANSI_STDIO 0

#include <windows.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* The POSIX names, which crtdll.dll exports only with a leading underscore. */
__declspec(dllimport) int __cdecl _close(int);
__declspec(dllimport) int __cdecl _read(int, void *, unsigned int);
__declspec(dllimport) int __cdecl _write(int, const void *, unsigned int);
__declspec(dllimport) int __cdecl _dup(int);
__declspec(dllimport) int __cdecl _dup2(int, int);
__declspec(dllimport) int __cdecl _creat(const char *, int);
__declspec(dllimport) FILE *__cdecl _fdopen(int, const char *);
__declspec(dllimport) int __cdecl _fileno(FILE *);
__declspec(dllimport) double __cdecl _nextafter(double, double);
__declspec(dllimport) long __cdecl _lseek(int, long, int);
__declspec(dllimport) long __cdecl _filelength(int);

int __cdecl close(int fd)
{
    return _close(fd);
}
int __cdecl read(int fd, void *buffer, unsigned int count)
{
    return _read(fd, buffer, count);
}
int __cdecl write(int fd, const void *buffer, unsigned int count)
{
    return _write(fd, buffer, count);
}
int __cdecl dup(int fd)
{
    return _dup(fd);
}
int __cdecl dup2(int fd, int to)
{
    return _dup2(fd, to);
}
int __cdecl creat(const char *path, int mode)
{
    return _creat(path, mode);
}
FILE *__cdecl fdopen(int fd, const char *mode)
{
    return _fdopen(fd, mode);
}
int __cdecl fileno(FILE *file)
{
    return _fileno(file);
}
double __cdecl nextafter(double from, double to)
{
    return _nextafter(from, to);
}
#undef getwc
#undef putwc
wint_t __cdecl getwc(FILE *file)
{
    return fgetwc(file);
}
wint_t __cdecl putwc(wchar_t c, FILE *file)
{
    return fputwc(c, file);
}

/* libmingwex's wide printf writes through this name for the runtime's own fwprintf. */
int __cdecl __ms_fwprintf(FILE *file, const wchar_t *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = vfwprintf(file, format, arguments);
    va_end(arguments);
    return written;
}

/* crtdll.dll's offsets, sizes and times are 32 bits wide; a position beyond them is refused. */
long long __cdecl _lseeki64(int fd, long long offset, int origin)
{
    if (offset != (long)offset) {
        errno = EINVAL;
        return -1;
    }
    return _lseek(fd, (long)offset, origin);
}

long long __cdecl _filelengthi64(int fd)
{
    return _filelength(fd);
}

/* The callers name these through their import pointers, as functions of a DLL. */
#define IMPORTED(name) (__cdecl * _imp__##name)

/* crtdll.dll's time_t is 32 bits wide. */
struct tm;
__declspec(dllimport) struct tm *__cdecl localtime(const long *);
struct tm *IMPORTED(_localtime32)(const long *) = localtime;

/* The stat records of the headers, and crtdll.dll's own, whose device numbers are 16 bits wide. */
struct stat32 {
    unsigned int st_dev;
    unsigned short st_ino, st_mode;
    short st_nlink, st_uid, st_gid;
    unsigned int st_rdev;
    long st_size, st_atime, st_mtime, st_ctime;
};
struct stat64 {
    unsigned int st_dev;
    unsigned short st_ino, st_mode;
    short st_nlink, st_uid, st_gid;
    unsigned int st_rdev;
    long long st_size, st_atime, st_mtime, st_ctime;
};
struct stat32i64 {
    unsigned int st_dev;
    unsigned short st_ino, st_mode;
    short st_nlink, st_uid, st_gid;
    unsigned int st_rdev;
    long long st_size;
    long st_atime, st_mtime, st_ctime;
};
struct crtdll_stat {
    unsigned short st_dev, st_ino, st_mode;
    short st_nlink, st_uid, st_gid;
    unsigned short st_rdev;
    long st_size, st_atime, st_mtime, st_ctime;
};
__declspec(dllimport) int __cdecl _stat(const char *, struct crtdll_stat *);
__declspec(dllimport) int __cdecl _fstat(int, struct crtdll_stat *);

#define COPY_STAT(to, from)                                                                                  \
    do {                                                                                                     \
        memset((to), 0, sizeof *(to));                                                                       \
        (to)->st_dev = (from).st_dev;                                                                        \
        (to)->st_ino = (from).st_ino;                                                                        \
        (to)->st_mode = (from).st_mode;                                                                      \
        (to)->st_nlink = (from).st_nlink;                                                                    \
        (to)->st_uid = (from).st_uid;                                                                        \
        (to)->st_gid = (from).st_gid;                                                                        \
        (to)->st_rdev = (from).st_rdev;                                                                      \
        (to)->st_size = (from).st_size;                                                                      \
        (to)->st_atime = (from).st_atime;                                                                    \
        (to)->st_mtime = (from).st_mtime;                                                                    \
        (to)->st_ctime = (from).st_ctime;                                                                    \
    } while (0)

static int __cdecl Stat32(const char *path, struct stat32 *result)
{
    struct crtdll_stat status;
    const int failed = _stat(path, &status);
    if (!failed)
        COPY_STAT(result, status);
    return failed;
}
int IMPORTED(_stat32)(const char *, struct stat32 *) = Stat32;

static int __cdecl Fstat64(int fd, struct stat64 *result)
{
    struct crtdll_stat status;
    const int failed = _fstat(fd, &status);
    if (!failed)
        COPY_STAT(result, status);
    return failed;
}
int IMPORTED(_fstat64)(int, struct stat64 *) = Fstat64;

/* GCC 13's C++ library asks for the size of an open file by this one. */
static int __cdecl Fstati64(int fd, struct stat32i64 *result)
{
    struct crtdll_stat status;
    const int failed = _fstat(fd, &status);
    if (!failed)
        COPY_STAT(result, status);
    return failed;
}
int IMPORTED(_fstati64)(int, struct stat32i64 *) = Fstati64;

/* crtdll.dll opens files by ANSI name only; a name the code page cannot spell is not found. */
static FILE *__cdecl Wfopen(const wchar_t *path, const wchar_t *mode)
{
    char ansiPath[MAX_PATH], ansiMode[16];
    BOOL lossy = FALSE;
    if (!WideCharToMultiByte(CP_ACP, 0, path, -1, ansiPath, sizeof ansiPath, NULL, &lossy) || lossy ||
        !WideCharToMultiByte(CP_ACP, 0, mode, -1, ansiMode, sizeof ansiMode, NULL, NULL)) {
        errno = ENOENT;
        return NULL;
    }
    return fopen(ansiPath, ansiMode);
}
FILE *IMPORTED(_wfopen)(const wchar_t *, const wchar_t *) = Wfopen;

/* crtdll.dll always reports its run-time errors the one way it has; the setting is refused. */
static int __cdecl SetRunTimeErrorMode(int mode)
{
    (void)mode;
    errno = EINVAL;
    return -1;
}
int IMPORTED(_set_error_mode)(int) = SetRunTimeErrorMode;

/* std::random_device: the system's random numbers where advapi32 has them (XP on), looked up so
 * that no import stands in the way of the Windows that lack them. */
static int __cdecl RandS(unsigned int *value)
{
    typedef BOOLEAN(WINAPI * GenRandom)(void *, ULONG);
    static GenRandom generate;
    if (!generate) {
        HMODULE advapi32 = LoadLibraryA("advapi32.dll");
        generate = advapi32 ? (GenRandom)(void (*)(void))GetProcAddress(advapi32, "SystemFunction036") : NULL;
    }
    if (!generate || !generate(value, sizeof *value)) {
        *value = 0;
        return EINVAL;
    }
    return 0;
}
int IMPORTED(rand_s)(unsigned int *) = RandS;
