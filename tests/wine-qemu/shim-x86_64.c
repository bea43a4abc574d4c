/* Preloaded into the wineserver of a prefix whose 32-bit programs qemu-i386
 * runs, and loaded, inert, into every other 64-bit Wine process there. Built
 * by scripts/setup-wine32-qemu.sh. It mends the fourth gap of the route
 * (shim-i386.c mends the other three):
 *
 * 4. qemu-i386 keeps guest address A at host address A + guest_base, but the
 *    wineserver reads and writes another process's memory (ReadProcessMemory,
 *    WriteProcessMemory, debuggers) through /proc/PID/mem and ptrace at the
 *    guest address, so it gets wrong bytes from a 32-bit process, and
 *    WriteProcessMemory lands beside its target. Mended: guest_base is added
 *    when the target runs under qemu-i386. qemu reserves the whole 4 GiB guest
 *    space from guest address 0 (and maps itself far above it), so guest_base
 *    is where the target's lowest mapping starts: the first free address at
 *    or above vm.mmap_min_addr. Measured with vm.mmap_min_addr 4096 (offset
 *    0x1000) only.
 */
#define _GNU_SOURCE
#include <sys/types.h>
#include <sys/ptrace.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define QEMU_I386 "/usr/bin/qemu-i386-static"

static int in_wineserver;

__attribute__((constructor)) static void shim_init(void)
{
    char exe[256];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        exe[n] = 0;
        in_wineserver = strstr(exe, "wineserver") != NULL;
    }
}

/* guest_base of a process or thread that qemu-i386 runs; 0 for any other. */
static unsigned long qemu_guest_base(pid_t pid)
{
    char path[64], exe[256];
    unsigned long start = 0;
    ssize_t n;
    FILE *f;

    snprintf(path, sizeof(path), "/proc/%d/exe", (int)pid);
    n = readlink(path, exe, sizeof(exe) - 1);
    if (n <= 0)
        return 0;
    exe[n] = 0;
    /* After an upgrade of qemu the rule's interpreter (binfmt_misc's F flag
     * keeps the file it was given open) shows as "... (deleted)". */
    if (strncmp(exe, QEMU_I386, strlen(QEMU_I386)) != 0 ||
        (exe[strlen(QEMU_I386)] && strcmp(exe + strlen(QEMU_I386), " (deleted)") != 0))
        return 0;
    snprintf(path, sizeof(path), "/proc/%d/maps", (int)pid);
    f = fopen(path, "re");
    if (f) {
        if (fscanf(f, "%lx-", &start) != 1)
            start = 0;
        fclose(f);
    }
    return start;
}

/* guest_base when fd is the memory file (/proc/PID/mem or
 * /proc/PID/task/TID/mem) of a process that qemu-i386 runs. */
static unsigned long fd_guest_base(int fd)
{
    char path[64], target[64];
    ssize_t n;
    int pid, end = 0;

    if (!in_wineserver)
        return 0;
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    n = readlink(path, target, sizeof(target) - 1);
    if (n <= 0)
        return 0;
    target[n] = 0;
    if (sscanf(target, "/proc/%d/mem%n", &pid, &end) == 1 && end == n)
        return qemu_guest_base(pid);
    end = 0;
    if (sscanf(target, "/proc/%*d/task/%d/mem%n", &pid, &end) == 1 && end == n)
        return qemu_guest_base(pid);
    return 0;
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    if (!real)
        real = (ssize_t (*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    return real(fd, buf, count, offset + fd_guest_base(fd));
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    return pread(fd, buf, count, offset);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (!real)
        real = (ssize_t (*)(int, const void *, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    return real(fd, buf, count, offset + fd_guest_base(fd));
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset)
{
    return pwrite(fd, buf, count, offset);
}

long ptrace(enum __ptrace_request request, ...)
{
    static long (*real)(enum __ptrace_request, ...);
    va_list ap;
    pid_t pid;
    char *addr;
    void *data;

    va_start(ap, request);
    pid = va_arg(ap, pid_t);
    addr = va_arg(ap, char *);
    data = va_arg(ap, void *);
    va_end(ap);
    if (!real)
        real = (long (*)(enum __ptrace_request, ...))dlsym(RTLD_NEXT, "ptrace");
    if (in_wineserver && (request == PTRACE_PEEKDATA || request == PTRACE_PEEKTEXT ||
                          request == PTRACE_POKEDATA || request == PTRACE_POKETEXT))
        addr += qemu_guest_base(pid);
    return real(request, pid, addr, data);
}
