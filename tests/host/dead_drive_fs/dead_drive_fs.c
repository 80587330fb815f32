/* A read-only FUSE view of one folder, standing for a network drive whose link has gone:
 *
 *     dead_drive_fs BACKING RELEASE reads|all LOG MOUNTPOINT [fuse options]
 *
 * "reads": a read that reaches past a file's first 64 KB blocks until the file RELEASE exists.
 * The kernel's open of a FUSE file first drops the file's cached pages and waits for any page a
 * stalled read holds, so a second open of the file blocks too, inside the kernel.
 * "all": every lookup, open and read of a file blocks as well, as on a hard mount whose server
 * has gone. Each call held in here appends "what path thread-name" to LOG. */
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* backing;
static const char* release;
static int stallAll;
static FILE* logFile;

static void backingPath (char* out, size_t size, const char* path)
{
    snprintf (out, size, "%s%s", backing, path);
}

static void stall (const char* what, const char* path)
{
    if (access (release, F_OK) == 0)
        return;
    char comm[64] = "?", file[64];
    const int caller = (int) fuse_get_context()->pid; // the calling thread
    snprintf (file, sizeof (file), "/proc/%d/comm", caller);
    FILE* f = fopen (file, "r");
    if (f != NULL)
    {
        if (fgets (comm, sizeof (comm), f) == NULL)
            strcpy (comm, "?");
        fclose (f);
    }
    comm[strcspn (comm, "\n")] = '\0';
    fprintf (logFile, "%s %s %s\n", what, path, comm);
    fflush (logFile);
    while (access (release, F_OK) != 0)
        usleep (10000);
}

static int getattrOf (const char* path, struct stat* info, struct fuse_file_info* file)
{
    (void) file;
    char real[4096];
    backingPath (real, sizeof (real), path);
    if (stallAll && strcmp (path, "/") != 0)
        stall ("lookup", path);
    return lstat (real, info) == 0 ? 0 : -errno;
}

static int openOf (const char* path, struct fuse_file_info* file)
{
    char real[4096];
    backingPath (real, sizeof (real), path);
    if (stallAll)
        stall ("open", path);
    const int fd = open (real, O_RDONLY);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t) fd;
    return 0;
}

static int readOf (const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    if (stallAll || offset + (off_t) size > 65536)
        stall ("read", path);
    const ssize_t got = pread ((int) file->fh, buffer, size, offset);
    return got < 0 ? -errno : (int) got;
}

static int releaseOf (const char* path, struct fuse_file_info* file)
{
    (void) path;
    close ((int) file->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = getattrOf, .open = openOf, .read = readOf, .release = releaseOf,
};

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        fprintf (stderr, "usage: %s BACKING RELEASE reads|all LOG MOUNTPOINT [fuse options]\n", argv[0]);
        return 2;
    }
    backing = argv[1];
    release = argv[2];
    stallAll = strcmp (argv[3], "all") == 0;
    logFile = fopen (argv[4], "a");
    if (logFile == NULL)
        return 2;
    // fuse_main takes the program's name, the mount point and the options after it.
    argv[4] = argv[0];
    return fuse_main (argc - 4, argv + 4, &operations, NULL);
}
