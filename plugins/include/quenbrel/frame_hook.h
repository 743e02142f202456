/* Frame-hook plug-ins of Quenbrel's media component.
 *
 * A plug-in is a shared library named by the output option
 *   -vhook "library|argument|argument..."
 * (words separated by "|" when the text holds one, else by blanks; at most
 * 64 words, the first being the library). A name with a folder is loaded
 * from that folder, a bare name through the normal library search. Each
 * library is loaded once per process; every -vhook adds one hook with a
 * context of its own.
 *
 * The library exports, with C linkage:
 *   Configure (optional; needed when arguments are given): called once when
 *     the option is read, with the address of the hook's context pointer
 *     (NULL on entry) and the words (argv[0] the library name). Non-zero
 *     refuses the option and ends the option parsing.
 *   Process (required): called on the conversion thread for every decoded
 *     picture of the task, before its filters, in the order the hooks were
 *     added. It may change the picture in place; the planes are writable.
 *   Release (optional): called once at the end of the task's run.
 *
 * pixelFormat is the media library's pixel format number (enum
 * AVPixelFormat of libavutil 57: 0 is YUV420P, 12 YUVJ420P, ...). pts is the
 * picture's time in microseconds, or INT64_MIN when it has none.
 */
#ifndef QUENBREL_FRAME_HOOK_H
#define QUENBREL_FRAME_HOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QNB_FRAME_HOOK_PLANES 8

/* One picture as the media library holds it: for each plane of the pixel
 * format, its first row and the bytes from one row to the next. */
typedef struct QnbFramePicture {
  uint8_t *data[QNB_FRAME_HOOK_PLANES];
  int linesize[QNB_FRAME_HOOK_PLANES];
} QnbFramePicture;

typedef int (*QnbFrameHookConfigure)(void **context, int argc, char *argv[]);
typedef void (*QnbFrameHookProcess)(void *context, QnbFramePicture *picture, int pixelFormat,
                                    int width, int height, int64_t pts);
typedef void (*QnbFrameHookRelease)(void *context);

#ifndef QNB_FRAME_HOOK_HOST
int Configure(void **context, int argc, char *argv[]);
void Process(void *context, QnbFramePicture *picture, int pixelFormat, int width, int height,
             int64_t pts);
void Release(void *context);
#endif

#ifdef __cplusplus
}
#endif

#endif
