// Export macro of the vorn package builder library.
#ifndef VORN_EXPORT_H_
#define VORN_EXPORT_H_

#if defined(_WIN32)
#if defined(VORN_BUILDING)
#define VORN_EXPORT __declspec(dllexport)
#else
#define VORN_EXPORT __declspec(dllimport)
#endif
#else
#define VORN_EXPORT __attribute__((visibility("default")))
#endif

#endif  // VORN_EXPORT_H_
