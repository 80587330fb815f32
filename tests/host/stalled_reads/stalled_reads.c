/* Preloaded into a test host: stands for a vocal on a network drive whose link stalls.
 * A read of the file named by PELLORAN_STALL_PATH on the plug-in's decode thread blocks
 * until the file named by PELLORAN_STALL_RELEASE exists; on its way in it creates
 * PELLORAN_STALL_RELEASE with ".stalled" added, so that the host knows the read is stuck.
 * Every other read goes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*realRead) (int, void*, size_t);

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

static void waitForTheLink (void)
{
    const char* release = getenv ("PELLORAN_STALL_RELEASE");
    if (release == NULL)
        return;
    char marker[PATH_MAX];
    snprintf (marker, sizeof (marker), "%s.stalled", release);
    const int made = open (marker, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0)
        close (made);
    while (access (release, F_OK) != 0)
        usleep (10000);
}

ssize_t read (int fd, void* buffer, size_t count)
{
    if (realRead == NULL)
        realRead = (ssize_t (*) (int, void*, size_t)) dlsym (RTLD_NEXT, "read");
    if (isTheStalledFile (fd))
        waitForTheLink();
    return realRead (fd, buffer, count);
}
