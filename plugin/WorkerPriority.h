#pragma once

/** Lowers the calling thread's scheduling priority below the message thread's and the
    host's, so that a render on every core never keeps the window
    from being drawn. Threads that this thread starts afterwards inherit it. */
void lowerThisThreadsPriority();

/** Cores this process may run on: honours taskset and container CPU sets. At least 1. */
int usableCores();
