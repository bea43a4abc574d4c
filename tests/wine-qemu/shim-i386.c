/* Preloaded into every 32-bit Wine process that qemu-i386 runs (qemu-user 7.2
 * of Debian 12) on an x86-64 kernel without its 32-bit emulation. Built with
 * gcc -m32 by scripts/setup-wine32-qemu.sh. It mends three gaps of qemu-user
 * that 32-bit Wine trips over; shim-x86_64.c mends the fourth, in the
 * wineserver.
 *
 * 1. MAP_FIXED_NOREPLACE is ignored (taken as a plain hint), so Wine's
 *    reservation of its fixed addresses goes wrong: "failed to map the shared
 *    user data: c0000018". Mended: the mapping lands at the address asked or
 *    fails with EEXIST, as the kernel does it.
 * 2. Fault signal frames carry the trap number -1, so Wine takes every page
 *    fault for an illegal instruction ("Got unexpected trap -1"). Mended:
 *    Wine's fault handlers are wrapped and get the x86 trap number that the
 *    signal and its si_code stand for.
 * 3. All threads share one GDT, so the per-thread TLS descriptors (glibc's
 *    %gs, Wine's %fs for the TEB) are one descriptor each: every reload of
 *    %gs or %fs (at each signal return) yields the base of the thread that
 *    wrote it last, and concurrent threads corrupt each other's data.
 *    Mended: every thread gets an LDT descriptor of its own for %gs (entries
 *    1 to 511), and Wine is refused the GDT entry it asks for its %fs
 *    (set_thread_area with entry -1), after which it uses per-thread LDT
 *    descriptors for %fs. Debian's Wine has no preloader, so %fs is 0 when
 *    Wine starts and it does ask; refused, it takes its LDT entries from 512
 *    up, because %gs is an LDT selector by then. Limit: 511 threads alive at
 *    once in one process.
 */
#define _GNU_SOURCE
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <asm/ldt.h>
#include <signal.h>
#include <pthread.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

/* A system call through int $0x80 that leaves errno alone. */
static long raw3(long nr, long a, long b, long c)
{
    long r;
    __asm__ volatile ("pushl %%ebx\n\tmovl %2,%%ebx\n\tint $0x80\n\tpopl %%ebx"
                      : "=a"(r) : "0"(nr), "r"(a), "c"(b), "d"(c) : "memory");
    return r;
}

/* ---- 1. MAP_FIXED_NOREPLACE ---- */

static void *raw_mmap(void *addr, size_t len, int prot, int flags, int fd, off64_t off)
{
    if (off & 4095) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return (void *)syscall(SYS_mmap2, addr, len, prot, flags, fd, (unsigned long)(off >> 12));
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off64_t off)
{
    if ((flags & MAP_FIXED_NOREPLACE) && !(flags & MAP_FIXED)) {
        void *p = raw_mmap(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off);
        if (p == MAP_FAILED || p == addr)
            return p;
        raw3(SYS_munmap, (long)p, (long)len, 0);
        errno = EEXIST;
        return MAP_FAILED;
    }
    return raw_mmap(addr, len, prot, flags, fd, off);
}

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off)
{
    return mmap64(addr, len, prot, flags, fd, off);
}

/* ---- 2. trap numbers in fault signals ---- */

static void (*wine_handler[NSIG])(int, siginfo_t *, void *);

static void fault_handler(int sig, siginfo_t *si, void *context)
{
    ucontext_t *uc = context;
    if ((int)uc->uc_mcontext.gregs[REG_TRAPNO] == -1) {
        int trap = 13;                               /* general protection */
        switch (sig) {
        case SIGSEGV: trap = (si->si_code == SEGV_MAPERR || si->si_code == SEGV_ACCERR) ? 14 : 13; break;
        case SIGBUS:  trap = si->si_code == BUS_ADRALN ? 17 : 14; break;
        case SIGILL:  trap = 6; break;
        case SIGFPE:  trap = (si->si_code == FPE_INTDIV || si->si_code == FPE_INTOVF) ? 0 : 16; break;
        case SIGTRAP: trap = si->si_code == SI_KERNEL ? 3 : 1; break;
        }
        uc->uc_mcontext.gregs[REG_TRAPNO] = trap;
    }
    wine_handler[sig](sig, si, context);
}

static int is_fault_signal(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP;
}

int sigaction(int sig, const struct sigaction *act, struct sigaction *oact)
{
    static int (*real)(int, const struct sigaction *, struct sigaction *);
    void (*previous)(int, siginfo_t *, void *) = sig > 0 && sig < NSIG ? wine_handler[sig] : NULL;
    int r;

    if (!real)
        real = (int (*)(int, const struct sigaction *, struct sigaction *))dlsym(RTLD_NEXT, "sigaction");
    if (act && (act->sa_flags & SA_SIGINFO) && act->sa_sigaction && act->sa_sigaction != fault_handler &&
        is_fault_signal(sig)) {
        struct sigaction mine = *act;
        /* Set before the wrapper is installed: a fault may come at once. */
        wine_handler[sig] = act->sa_sigaction;
        mine.sa_sigaction = fault_handler;
        r = real(sig, &mine, oact);
        if (r)
            wine_handler[sig] = previous;
    } else {
        r = real(sig, act, oact);
    }
    /* The caller sees its own handler, never the wrapper. */
    if (!r && oact && (oact->sa_flags & SA_SIGINFO) && oact->sa_sigaction == fault_handler)
        oact->sa_sigaction = previous;
    return r;
}

/* ---- 3. per-thread %gs and %fs descriptors ---- */

static unsigned short gdt_gs_sel;    /* glibc's GDT selector for %gs; 0: not mending */
static volatile int gs_lock;
static unsigned char ldt_used[512];  /* Wine takes the entries from 512 up */
static int ldt_next = 1;
static pthread_key_t ldt_key;

static void *gs_base(void) { void *p; __asm__ volatile ("movl %%gs:0,%0" : "=r"(p)); return p; }
static unsigned short get_gs(void) { unsigned short s; __asm__ volatile ("movw %%gs,%0" : "=r"(s)); return s; }
static void set_gs(unsigned short s) { __asm__ volatile ("movw %0,%%gs" :: "r"(s) : "memory"); }
static void lock(void) { while (__sync_lock_test_and_set(&gs_lock, 1)) raw3(SYS_sched_yield, 0, 0, 0); }
static void unlock(void) { __sync_lock_release(&gs_lock); }

static void fill_desc(struct user_desc *d, unsigned entry, void *base)
{
    memset(d, 0, sizeof(*d));
    d->entry_number = entry;
    d->base_addr = (unsigned long)base;
    d->limit = 0xfffff;
    d->seg_32bit = 1;
    d->limit_in_pages = 1;
    d->useable = 1;
}

/* Moves the calling thread's %gs to an LDT descriptor of its own; the entry,
 * or 0 when none is free. The caller holds the lock. */
static int switch_to_ldt(void)
{
    int e = 0, tries;
    struct user_desc d;

    for (tries = 0; tries < 511; tries++) {
        e = ldt_next;
        ldt_next = ldt_next % 511 + 1;
        if (!ldt_used[e])
            break;
    }
    if (ldt_used[e])
        return 0;
    fill_desc(&d, e, gs_base());
    if (raw3(SYS_modify_ldt, 0x11, (long)&d, sizeof(d)) != 0)
        return 0;
    ldt_used[e] = 1;
    set_gs((e << 3) | 7);
    return e;
}

static void ldt_release(void *entry) { ldt_used[(int)(long)entry] = 0; }

__attribute__((constructor)) static void shim_init(void)
{
    gdt_gs_sel = get_gs();
    if (!gdt_gs_sel || (gdt_gs_sel & 4)) {
        gdt_gs_sel = 0;
        return;
    }
    pthread_key_create(&ldt_key, ldt_release);
    lock();
    switch_to_ldt();
    unlock();
}

struct start { void *(*fn)(void *); void *arg; sigset_t mask; };

static void *thread_entry(void *p)
{
    struct start s = *(struct start *)p;
    int e;

    free(p);
    /* Signals are still blocked: no %gs reload before the switch. */
    lock();
    e = (get_gs() & 4) ? 0 : switch_to_ldt();
    unlock();
    if (e)
        pthread_setspecific(ldt_key, (void *)(long)e);
    pthread_sigmask(SIG_SETMASK, &s.mask, NULL);
    return s.fn(s.arg);
}

int pthread_create(pthread_t *t, const pthread_attr_t *attr, void *(*fn)(void *), void *arg)
{
    static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    unsigned short mine = get_gs();
    struct user_desc d;
    struct start *s;
    sigset_t all, old;
    int r;

    if (!real)
        real = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))
               dlsym(RTLD_NEXT, "pthread_create");
    if (!gdt_gs_sel || !(mine & 4))
        return real(t, attr, fn, arg);
    s = malloc(sizeof(*s));
    if (!s)
        return EAGAIN;
    s->fn = fn;
    s->arg = arg;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    s->mask = old;
    lock();
    /* glibc clones with the GDT entry of the current %gs, qemu writes the
     * child's TLS into it and starts the child with the parent's selector:
     * so the parent runs on that entry, pointed at its own TLS, meanwhile. */
    fill_desc(&d, gdt_gs_sel >> 3, gs_base());
    raw3(SYS_set_thread_area, (long)&d, 0, 0);
    set_gs(gdt_gs_sel);
    r = real(t, attr, thread_entry, s);
    set_gs(mine);
    unlock();
    if (r)
        free(s);  /* otherwise the child frees it */
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    return r;
}

long syscall(long number, ...)
{
    static long (*real)(long, ...);
    va_list ap;
    long a[6];
    int i;

    va_start(ap, number);
    for (i = 0; i < 6; i++)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_set_thread_area && gdt_gs_sel && a[0] &&
        ((struct user_desc *)a[0])->entry_number == (unsigned)-1) {
        errno = ENOSYS;  /* Wine then takes per-thread LDT entries for %fs */
        return -1;
    }
    if (!real)
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
