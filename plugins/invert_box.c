/* Example frame hook: inverts the brightness of a box of every picture.
 *   -vhook "libqnb_invert_box.so|X|Y|WIDTH|HEIGHT"
 * Works on the pixel formats whose first plane is 8-bit luma (the planar
 * YUV formats decoders give); other pictures pass unchanged. */
#include <stdlib.h>

#include "quenbrel/frame_hook.h"

typedef struct Box {
  int x, y, width, height;
} Box;

/* enum AVPixelFormat of libavutil 57. */
static int LumaFirst(int format) {
  static const int formats[] = {0 /* YUV420P */,  4 /* YUV422P */,  5 /* YUV444P */,
                                6 /* YUV410P */,  7 /* YUV411P */,  8 /* GRAY8 */,
                                12 /* YUVJ420P */, 13 /* YUVJ422P */, 14 /* YUVJ444P */,
                                23 /* NV12 */,    24 /* NV21 */,    33 /* YUV440P */,
                                34 /* YUVJ440P */, 35 /* YUVA420P */};
  for (unsigned i = 0; i < sizeof formats / sizeof formats[0]; ++i)
    if (formats[i] == format) return 1;
  return 0;
}

static int ReadNumber(const char *text, int *value) {
  char *end = NULL;
  long n = strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 0 || n > 1 << 16) return 0;
  *value = (int)n;
  return 1;
}

int Configure(void **context, int argc, char *argv[]) {
  Box box;
  if (argc != 5 || !ReadNumber(argv[1], &box.x) || !ReadNumber(argv[2], &box.y) ||
      !ReadNumber(argv[3], &box.width) || !ReadNumber(argv[4], &box.height))
    return -1;
  Box *kept = malloc(sizeof *kept);
  if (!kept) return -1;
  *kept = box;
  *context = kept;
  return 0;
}

void Process(void *context, QnbFramePicture *picture, int pixelFormat, int width, int height,
             int64_t pts) {
  (void)pts;
  const Box *box = context;
  if (!box || !LumaFirst(pixelFormat)) return;
  int right = box->x + box->width < width ? box->x + box->width : width;
  int bottom = box->y + box->height < height ? box->y + box->height : height;
  for (int row = box->y; row < bottom; ++row) {
    uint8_t *line = picture->data[0] + (long)row * picture->linesize[0];
    for (int col = box->x; col < right; ++col) line[col] = (uint8_t)(255 - line[col]);
  }
}

void Release(void *context) { free(context); }
