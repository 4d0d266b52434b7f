// Export macro of the quillet utility library.
#ifndef QUILLET_EXPORT_H_
#define QUILLET_EXPORT_H_

#if defined(_WIN32)
#if defined(QUILLET_BUILDING)
#define QUILLET_EXPORT __declspec(dllexport)
#else
#define QUILLET_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLET_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUILLET_EXPORT_H_
