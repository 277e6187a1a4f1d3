// Identity queries, thread setting and the random streams.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/bit_rows.hpp"
#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "velto_native.h"

// The version text is compared in full, build description included, so rewording it in the library
// makes this test fail. VELTO_ABI_VERSION is pinned twice, once as returned at run time and once
// as compiled into the caller, which would show a header and library that disagree.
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

// The returned status carries the failure here: the text is empty after the refused call just as
// it was before it, so a caller cannot tell the two apart by reading the text.
TEST(Identity, LastErrorStaysEmptyAfterAFailedCall) {
  EXPECT_EQ(velto_ergm_stats(nullptr, 1, 1, 0, nullptr, nullptr, nullptr, nullptr), VELTO_ERR_ARG);
  EXPECT_STREQ(velto_last_error(), "");
}

TEST(Philox, PublishedKnownAnswers) {
  // Known-answer vectors of the reference implementation.
  EXPECT_EQ(velto::philox4x32_10({0, 0, 0, 0}, {0, 0}),
            (velto::PhiloxBlock{0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}));
  // With all words at their maximum the key additions between rounds wrap modulo 2^32, which an
  // all-zero key cannot show in its first steps.
  EXPECT_EQ(velto::philox4x32_10({0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
                                 {0xffffffffu, 0xffffffffu}),
            (velto::PhiloxBlock{0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}));
  EXPECT_EQ(velto::philox4x32_10({0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
                                 {0xa4093822u, 0x299f31d0u}),
            (velto::PhiloxBlock{0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}));
}

TEST(Philox, KeyHalvesAndCounterWordsAllMatter) {
  // The seed is 2^32: its low half is 0 and goes to key[0], its high half is 1 and goes to key[1].
  const auto key = velto::philox_key(0x0000000100000000ull);
  EXPECT_EQ(key[0], 0u);
  EXPECT_EQ(key[1], 1u);
  // A set drops equal blocks, so a final size of 5 means that no two of the five inputs gave the
  // same output.
  std::set<velto::PhiloxBlock> outputs;
  outputs.insert(velto::philox4x32_10({0, 0, 0, 0}, velto::philox_key(0)));
  outputs.insert(velto::philox4x32_10({0, 0, 0, 0}, key));  // seed differs in its high word only
  outputs.insert(velto::philox4x32_10({0, 1, 0, 0}, velto::philox_key(0)));  // chain 1
  outputs.insert(velto::philox4x32_10({0, 0, 1, 0}, velto::philox_key(0)));
  outputs.insert(velto::philox4x32_10({0, 0, 0, 1}, velto::philox_key(0)));
  EXPECT_EQ(outputs.size(), 5u);
}

TEST(Philox, UniformConversionBounds) {
  // The bounds fit (u + 0.5) / 2^32: 0 gives 2^-33, 0xFFFFFFFF gives 1 - 2^-33 and 0x80000000
  // gives 0.5 + 2^-33. A double holds these values exactly, so plain equality is the right check.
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
  // The product is 10 - 10 * 2^-33, which truncates to 9.
  EXPECT_EQ(velto::draw_index(top, 10), 9);
  EXPECT_EQ(velto::draw_index(velto::uniform_open01(0u), 10), 0);
  // 2^62 - 1 has no exact double and rounds up to 2^62. Multiplied by 1 - 2^-33 that is 2^62 -
  // 2^29, still below the count.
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
  // The two ties sit at a word boundary: node 32 is bit 0 of word 1, and node 1 is bit 1 of word
  // 0, which is the value 2.
  adj[0 * n + 32] = 1;
  adj[32 * n + 1] = 1;
  std::vector<uint32_t> rows(n * 2), in_rows(n * 2);
  velto::pack_bit_rows(adj.data(), n, rows.data(), in_rows.data());
  EXPECT_EQ(rows[0 * 2 + 1], 1u);
  EXPECT_EQ(rows[32 * 2 + 0], 2u);
  // in_rows is the transpose, indexed by receiver: 0 -> 32 sets bit 0 in row 32, and 32 -> 1 sets
  // bit 0 of the second word in row 1.
  EXPECT_EQ(in_rows[32 * 2 + 0], 1u);
  EXPECT_EQ(in_rows[1 * 2 + 1], 1u);
  EXPECT_TRUE(velto::test_bit(&rows[0], 32));
}

TEST(BitRows, CommonBitsMatchesNaiveCount) {
  // Odd and even lengths: 32-bit rows are counted two words at a time.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  // Unsigned arithmetic wraps, and the fixed start makes the same words on each run of the test.
  auto next = [&] { return state = state * 6364136223846793005ULL + 1442695040888963407ULL; };
  // Length 0 has to give 0 without reading through the pointers, which may be null for an empty
  // vector.
  for (size_t words : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{64}}) {
    std::vector<uint64_t> a64(words), b64(words);
    std::vector<uint32_t> a32(words), b32(words);
    int naive64 = 0, naive32 = 0;
    for (size_t k = 0; k < words; ++k) {
      a64[k] = next();
      b64[k] = next();
      // The cast keeps the low 32 bits after the shift. The shifts differ, so the two narrow words
      // are cut from different positions of the wide ones.
      a32[k] = static_cast<uint32_t>(a64[k] >> 17);
      b32[k] = static_cast<uint32_t>(b64[k] >> 9);
      // The shift binds tighter than the second &, so this tests one bit of a & b at a time.
      for (int bit = 0; bit < 64; ++bit) naive64 += (a64[k] & b64[k]) >> bit & 1u;
      for (int bit = 0; bit < 32; ++bit) naive32 += (a32[k] & b32[k]) >> bit & 1u;
    }
    EXPECT_EQ(velto::common_bits(a64.data(), b64.data(), words), naive64) << words;
    EXPECT_EQ(velto::common_bits(a32.data(), b32.data(), words), naive32) << words;
  }
}

TEST(BitRows, SixtyFourBitRowsRoundTrip) {
  const int n = 70;
  std::vector<uint8_t> adj(n * n, 0);
  // 7 divides 70, so the ties fall in columns 0, 7, ..., 63 of each row. The values run from 1 to
  // 3, so packing has to treat a nonzero byte as a tie and not just the value 1.
  for (int k = 0; k < n * n; k += 7) adj[k] = static_cast<uint8_t>(k % 3 + 1);
  const int w = velto::words_per_row<uint64_t>(n);
  ASSERT_EQ(w, 2);
  std::vector<uint64_t> rows(n * w), in_rows(n * w);
  velto::pack_bit_rows(adj.data(), n, rows.data(), in_rows.data());
  std::vector<uint8_t> back(n * n), back_in(n * n);
  velto::unpack_bit_rows(rows.data(), n, n, back.data());
  velto::unpack_bit_rows(in_rows.data(), n, n, back_in.data());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(back[i * n + j], adj[i * n + j] != 0);
      // in_rows comes back transposed, so the tie i -> j is looked up at row j, column i.
      EXPECT_EQ(back_in[j * n + i], adj[i * n + j] != 0);
    }
}

TEST(RunBlocks, ContiguousBlocksCoverEveryRunOnce) {
  for (int runs : {0, 1, 7, 64}) {
    for (int threads : {1, 2, 3, 8}) {
      // next is where the coming block has to start; comparing it with block.first rules out gaps
      // and overlaps.
      int32_t next = 0;
      for (int t = 0; t < threads; ++t) {
        const velto::RunBlock block = velto::run_block(runs, t, threads);
        EXPECT_EQ(block.first, next) << runs << " runs, thread " << t << " of " << threads;
        // The remainder goes to the lowest threads, one run each: 7 runs on 3 threads give counts
        // 3, 2, 2 starting at 0, 3, 5. With 1 run on 8 threads, threads 1 to 7 get empty blocks
        // starting at 1.
        EXPECT_EQ(block.count, runs / threads + (t < runs % threads ? 1 : 0));
        next += block.count;
      }
      EXPECT_EQ(next, runs);
    }
  }
}
