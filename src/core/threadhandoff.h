#pragma once

// Data a worker hands to another thread through a queued signal is published
// by Qt's event queue, under Qt's own locks. ThreadSanitizer does not see
// those locks (Qt is not built with it), so it would take every such handoff
// for a race. The sender marks the data as published just before it emits,
// the receiver marks it as received before it reads: that is the edge the
// queue really makes. In every other build the two calls are empty.

#if defined(__SANITIZE_THREAD__)
#define TALVORO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALVORO_THREAD_SANITIZER 1
#endif
#endif

#ifdef TALVORO_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
inline void MarkPublished(const void *data) { __tsan_release(const_cast<void *>(data)); }
inline void MarkReceived(const void *data) { __tsan_acquire(const_cast<void *>(data)); }
#else
inline void MarkPublished(const void *) {}
inline void MarkReceived(const void *) {}
#endif
