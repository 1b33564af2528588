// The header as seen from C++ and from C: one set of types and layouts.
#include <gtest/gtest.h>

#include <cstddef>

#include "pincel.h"

extern "C" int header_c_page_bytes(void);

TEST(Header, RecordsKeepTheFileLayouts) {
    EXPECT_EQ(sizeof(PcxHead), 128u);
    EXPECT_EQ(offsetof(PcxHead, Bytes_por_linea), 66u);
    EXPECT_EQ(offsetof(PcxHead, Palette_type), 68u);
    EXPECT_EQ(sizeof(CelHead), 32u);
    EXPECT_EQ(offsetof(CelHead, Reservados), 16u);
    EXPECT_EQ(offsetof(t_sprite, frame) % alignof(unsigned char *), 0u);
}

TEST(Header, CAndCxxAgree) {
    EXPECT_EQ(header_c_page_bytes(), 768 + 15);
}
