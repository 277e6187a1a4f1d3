// Identity queries, thread setting and the random streams.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/bit_rows.hpp"
#include "core/philox.hpp"
#include "velto_native.h"

TEST(Identity, VersionTextsAndStatusCodes) {
  EXPECT_EQ(velto_abi_version(), 1);
  EXPECT_EQ(VELTO_ABI_VERSION, 1);
  EXPECT_STREQ(velto_version_string(), "velto-native 0.1 (track A, CPU-only build)");
  EXPECT_STREQ(velto_last_error(), "");
  EXPECT_EQ(VELTO_OK, 0);
  EXPECT_EQ(VELTO_ERR_ARG, 1);
  EXPECT_EQ(VELTO_ERR_RANGE, 2);
  EXPECT_EQ(VELTO_ERR_UNSUPPORTED, 5);
}

TEST(Identity, LastErrorStaysEmptyAfterAFailedCall) {
  EXPECT_EQ(velto_ergm_stats(nullptr, 1, 1, 0, nullptr, nullptr, nullptr, nullptr), VELTO_ERR_ARG);
  EXPECT_STREQ(velto_last_error(), "");
}

TEST(Philox, PublishedKnownAnswers) {
  // Known-answer vectors of the reference implementation.
  EXPECT_EQ(velto::philox4x32_10({0, 0, 0, 0}, {0, 0}),
            (velto::PhiloxBlock{0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}));
  EXPECT_EQ(velto::philox4x32_10({0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
                                 {0xffffffffu, 0xffffffffu}),
            (velto::PhiloxBlock{0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}));
  EXPECT_EQ(velto::philox4x32_10({0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
                                 {0xa4093822u, 0x299f31d0u}),
            (velto::PhiloxBlock{0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}));
}

TEST(Philox, KeyHalvesAndCounterWordsAllMatter) {
  const auto key = velto::philox_key(0x0000000100000000ull);
  EXPECT_EQ(key[0], 0u);
  EXPECT_EQ(key[1], 1u);
  std::set<velto::PhiloxBlock> outputs;
  outputs.insert(velto::philox4x32_10({0, 0, 0, 0}, velto::philox_key(0)));
  outputs.insert(velto::philox4x32_10({0, 0, 0, 0}, key));  // seed differs in its high word only
  outputs.insert(velto::philox4x32_10({0, 1, 0, 0}, velto::philox_key(0)));  // chain 1
  outputs.insert(velto::philox4x32_10({0, 0, 1, 0}, velto::philox_key(0)));
  outputs.insert(velto::philox4x32_10({0, 0, 0, 1}, velto::philox_key(0)));
  EXPECT_EQ(outputs.size(), 5u);
}

TEST(Philox, UniformConversionBounds) {
  EXPECT_EQ(velto::uniform_open01(0u), std::ldexp(1.0, -33));
  EXPECT_EQ(velto::uniform_open01(0xFFFFFFFFu), 1.0 - std::ldexp(1.0, -33));
  EXPECT_GT(velto::uniform_open01(0u), 0.0);
  EXPECT_LT(velto::uniform_open01(0xFFFFFFFFu), 1.0);
  EXPECT_EQ(velto::uniform_open01(0x80000000u), 0.5 + std::ldexp(1.0, -33));
  // Bernoulli draws compare p > u: p = 1 always succeeds, p = 0 never does.
  EXPECT_TRUE(1.0 > velto::uniform_open01(0xFFFFFFFFu));
  EXPECT_FALSE(0.0 > velto::uniform_open01(0u));
}

TEST(Philox, DrawIndexStaysBelowCount) {
  const double top = velto::uniform_open01(0xFFFFFFFFu);
  EXPECT_EQ(velto::draw_index(top, 10), 9);
  EXPECT_EQ(velto::draw_index(velto::uniform_open01(0u), 10), 0);
  const int64_t huge = (int64_t{1} << 62) - 1;
  EXPECT_LT(velto::draw_index(top, huge), huge);
  EXPECT_EQ(velto::draw_index(1.0, 10), 9);  // a product equal to the count is clamped
  EXPECT_EQ(velto::draw_index(0.5, 7), 3);
}

TEST(BitRows, WordsPerRowAndPacking) {
  EXPECT_EQ(velto::words_per_row(32), 1);
  EXPECT_EQ(velto::words_per_row(33), 2);
  const int n = 33;
  std::vector<uint8_t> adj(n * n, 0);
  adj[0 * n + 32] = 1;
  adj[32 * n + 1] = 1;
  std::vector<uint32_t> rows(n * 2), in_rows(n * 2);
  velto::pack_bit_rows(adj.data(), n, rows.data(), in_rows.data());
  EXPECT_EQ(rows[0 * 2 + 1], 1u);
  EXPECT_EQ(rows[32 * 2 + 0], 2u);
  EXPECT_EQ(in_rows[32 * 2 + 0], 1u);
  EXPECT_EQ(in_rows[1 * 2 + 1], 1u);
  EXPECT_TRUE(velto::test_bit(&rows[0], 32));
}
