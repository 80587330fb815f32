/* Preloaded into a test host: stands for a vocal on a network drive whose link stalls.
 * A read of the file named by PELLORAN_STALL_PATH on the plug-in's decode thread blocks
 * until the file named by PELLORAN_STALL_RELEASE exists; on its way in it creates
 * PELLORAN_STALL_RELEASE with ".stalled" added, so that the host knows the read is stuck.
 *
 * With PELLORAN_STALL_LOOKUPS=1 the drive's server has gone, as on an NFS or SMB hard mount:
 * every stat, open or access of that path blocks too, on whichever thread makes it, and each
 * such call appends its thread's name to PELLORAN_STALL_RELEASE with ".callers" added.
 * Every other call goes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static __thread int inside; /* this shim's own calls pass straight through */

static int isTheStalledFile (int fd)
{
    const char* stalled = getenv ("PELLORAN_STALL_PATH");
    if (stalled == NULL)
        return 0;

    char name[16] = { 0 };
    if (pthread_getname_np (pthread_self(), name, sizeof (name)) != 0 || strcmp (name, "Pelloran decode") != 0)
        return 0;

    char link[64], target[PATH_MAX], wanted[PATH_MAX];
    snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const ssize_t length = readlink (link, target, sizeof (target) - 1);
    if (length <= 0 || realpath (stalled, wanted) == NULL)
        return 0;
    target[length] = '\0';
    return strcmp (target, wanted) == 0;
}

static void note (const char* suffix, const char* line)
{
    const char* release = getenv ("PELLORAN_STALL_RELEASE");
    if (release == NULL)
        return;
    char marker[PATH_MAX];
    snprintf (marker, sizeof (marker), "%s%s", release, suffix);
    const int made = open (marker, O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (made < 0)
        return;
    if (line != NULL)
    {
        const ssize_t written = write (made, line, strlen (line));
        (void) written;
    }
    close (made);
}

static void waitForTheLink (void)
{
    const char* release = getenv ("PELLORAN_STALL_RELEASE");
    if (release == NULL)
        return;
    note (".stalled", NULL);
    while (access (release, F_OK) != 0)
        usleep (10000);
}

/* A lookup of the stalled path while the server is gone: noted, then held until it is back. */
static void lookUp (const char* path)
{
    if (inside || path == NULL)
        return;
    const char* stalled = getenv ("PELLORAN_STALL_PATH");
    const char* lookups = getenv ("PELLORAN_STALL_LOOKUPS");
    const char* release = getenv ("PELLORAN_STALL_RELEASE");
    if (stalled == NULL || lookups == NULL || strcmp (lookups, "1") != 0 || strcmp (path, stalled) != 0)
        return;

    inside = 1;
    if (release != NULL && access (release, F_OK) != 0)
    {
        char name[16] = { 0 }, line[32];
        pthread_getname_np (pthread_self(), name, sizeof (name));
        snprintf (line, sizeof (line), "%s\n", name);
        note (".callers", line);
        waitForTheLink();
    }
    inside = 0;
}

ssize_t read (int fd, void* buffer, size_t count)
{
    static ssize_t (*realRead) (int, void*, size_t);
    if (realRead == NULL)
        realRead = (ssize_t (*) (int, void*, size_t)) dlsym (RTLD_NEXT, "read");
    if (! inside)
    {
        inside = 1;
        if (isTheStalledFile (fd))
            waitForTheLink();
        inside = 0;
    }
    return realRead (fd, buffer, count);
}

#include "../../fixtures/path_calls.h"
