#include <gtest/gtest.h>

#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnb;

TEST(FFLoadSmoke, LoadsSystemLibrariesAndBindsSlots) {
  ASSERT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  EXPECT_TRUE(FFLoader().AllLoaded(EncoderLibraries));
  ASSERT_NE(ff::avcodec_version, nullptr);
  EXPECT_EQ(ff::avcodec_version() >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_NE(ff::avcodec_find_encoder_by_name("libmp3lame"), nullptr);
}
