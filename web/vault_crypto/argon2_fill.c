// The memory fill of Argon2id (version 0x13): the part that takes the time.
// H0, the first two blocks of each lane and the final tag are BLAKE2b work
// done in TypeScript (argon2Lanes.ts), which also shares the lanes out among
// threads. Built freestanding for wasm32 (scripts/argon2Wasm.ts); it keeps no
// state of its own, only the blocks and the scratch it is handed.
#include <stdint.h>
#include <wasm_simd128.h>

#define BLOCK_WORDS 128
#define VECTORS (BLOCK_WORDS / 2)
#define SYNC_POINTS 4
#define ARGON2ID 2

typedef struct {
  uint64_t v[BLOCK_WORDS];
} __attribute__((aligned(16))) block;

// BLAKE2b's G with each addition carrying twice the product of the low
// halves, on two 64-bit words at once.
static inline v128_t blamka(v128_t x, v128_t y) {
  v128_t product =
      wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(x, x, 0, 2, 0, 2), wasm_i32x4_shuffle(y, y, 0, 2, 0, 2));
  return wasm_i64x2_add(wasm_i64x2_add(x, y), wasm_i64x2_add(product, product));
}

static inline v128_t rotr32(v128_t x) { return wasm_i32x4_shuffle(x, x, 1, 0, 3, 2); }
static inline v128_t rotr24(v128_t x) {
  return wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
}
static inline v128_t rotr16(v128_t x) {
  return wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
}
static inline v128_t rotr63(v128_t x) { return wasm_v128_or(wasm_u64x2_shr(x, 63), wasm_i64x2_add(x, x)); }

// G on two columns (or diagonals) side by side.
#define G2(a, b, c, d)               \
  do {                               \
    a = blamka(a, b);                \
    d = rotr32(wasm_v128_xor(d, a)); \
    c = blamka(c, d);                \
    b = rotr24(wasm_v128_xor(b, c)); \
    a = blamka(a, b);                \
    d = rotr16(wasm_v128_xor(d, a)); \
    c = blamka(c, d);                \
    b = rotr63(wasm_v128_xor(b, c)); \
  } while (0)

// One round of the permutation P over sixteen words, held as eight pairs:
// a0 = words 0-1, a1 = 2-3, b0 = 4-5, … d1 = 14-15. The columns first, then
// the diagonals, for which the b, c and d rows turn by one, two and three words.
#define ROUND(v, i0, i1, i2, i3, i4, i5, i6, i7)                                         \
  do {                                                                                   \
    v128_t a0 = v[i0], a1 = v[i1], b0 = v[i2], b1 = v[i3];                               \
    v128_t c0 = v[i4], c1 = v[i5], d0 = v[i6], d1 = v[i7];                               \
    G2(a0, b0, c0, d0);                                                                  \
    G2(a1, b1, c1, d1);                                                                  \
    v128_t t0 = wasm_i64x2_shuffle(b0, b1, 1, 2), t1 = wasm_i64x2_shuffle(b1, b0, 1, 2); \
    b0 = t0, b1 = t1;                                                                    \
    t0 = c0, c0 = c1, c1 = t0;                                                           \
    t0 = wasm_i64x2_shuffle(d1, d0, 1, 2), t1 = wasm_i64x2_shuffle(d0, d1, 1, 2);        \
    d0 = t0, d1 = t1;                                                                    \
    G2(a0, b0, c0, d0);                                                                  \
    G2(a1, b1, c1, d1);                                                                  \
    t0 = wasm_i64x2_shuffle(b1, b0, 1, 2), t1 = wasm_i64x2_shuffle(b0, b1, 1, 2);        \
    b0 = t0, b1 = t1;                                                                    \
    t0 = c0, c0 = c1, c1 = t0;                                                           \
    t0 = wasm_i64x2_shuffle(d0, d1, 1, 2), t1 = wasm_i64x2_shuffle(d1, d0, 1, 2);        \
    d0 = t0, d1 = t1;                                                                    \
    v[i0] = a0, v[i1] = a1, v[i2] = b0, v[i3] = b1;                                      \
    v[i4] = c0, v[i5] = c1, v[i6] = d0, v[i7] = d1;                                      \
  } while (0)

// The compression G(X, Y): next = P(R) ^ R with R = prev ^ ref, and from the
// second pass on the old content of next folded in as well.
static void compress(const block* prev, const block* ref, block* next, int with_xor, block* r, block* z) {
  const v128_t* p = (const v128_t*)prev->v;
  const v128_t* q = (const v128_t*)ref->v;
  v128_t* n = (v128_t*)next->v;
  v128_t* v = (v128_t*)r->v;
  v128_t* t = (v128_t*)z->v;
  for (int i = 0; i < VECTORS; i++) v[i] = wasm_v128_xor(p[i], q[i]);
  if (with_xor)
    for (int i = 0; i < VECTORS; i++) t[i] = wasm_v128_xor(v[i], n[i]);
  else
    for (int i = 0; i < VECTORS; i++) t[i] = v[i];
  for (int i = 0; i < 8; i++) {
    int b = 8 * i;
    ROUND(v, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7);
  }
  for (int i = 0; i < 8; i++) ROUND(v, i, i + 8, i + 16, i + 24, i + 32, i + 40, i + 48, i + 56);
  for (int i = 0; i < VECTORS; i++) n[i] = wasm_v128_xor(t[i], v[i]);
}

// The next 128 reference positions of data-independent addressing: G(0, G(0, input)).
static void next_addresses(block* input, block* address, const block* zero, block* r, block* z) {
  input->v[6]++;
  compress(zero, input, address, 0, r, z);
  compress(zero, address, address, 0, r, z);
}

/**
 * Fills one lane's segment of one slice. `memory` holds lanes * lane_length
 * blocks, lane after lane; `scratch` is five blocks of this caller's own.
 */
__attribute__((export_name("argon2_fill_segment"))) void argon2_fill_segment(block* memory, block* scratch,
                                                                             uint32_t passes, uint32_t lanes,
                                                                             uint32_t lane_length, uint32_t pass,
                                                                             uint32_t lane, uint32_t slice) {
  block* input = &scratch[0];
  block* address = &scratch[1];
  block* zero = &scratch[2];
  block* r = &scratch[3];
  block* z = &scratch[4];
  const uint32_t segment_length = lane_length / SYNC_POINTS;
  const int data_independent = pass == 0 && slice < SYNC_POINTS / 2;

  if (data_independent) {
    for (int i = 0; i < BLOCK_WORDS; i++) input->v[i] = zero->v[i] = 0;
    input->v[0] = pass;
    input->v[1] = lane;
    input->v[2] = slice;
    input->v[3] = (uint64_t)lanes * lane_length;
    input->v[4] = passes;
    input->v[5] = ARGON2ID;
  }

  uint32_t start = 0;
  if (pass == 0 && slice == 0) {
    start = 2;  // the first two blocks of each lane come from H0
    if (data_independent) next_addresses(input, address, zero, r, z);
  }

  uint32_t curr = lane * lane_length + slice * segment_length + start;
  for (uint32_t index = start; index < segment_length; index++, curr++) {
    // The block before the first of a lane is the lane's last.
    uint32_t prev = curr % lane_length == 0 ? curr + lane_length - 1 : curr - 1;

    uint64_t pseudo_rand;
    if (data_independent) {
      if (index % BLOCK_WORDS == 0) next_addresses(input, address, zero, r, z);
      pseudo_rand = address->v[index % BLOCK_WORDS];
    } else {
      pseudo_rand = memory[prev].v[0];
    }

    uint32_t ref_lane = (uint32_t)((pseudo_rand >> 32) % lanes);
    if (pass == 0 && slice == 0) ref_lane = lane;
    const int same_lane = ref_lane == lane;

    // The blocks this one may refer to: finished segments, and in its own
    // lane also this segment up to the block before the previous one.
    uint32_t area;
    if (pass == 0) {
      if (slice == 0)
        area = index - 1;
      else if (same_lane)
        area = slice * segment_length + index - 1;
      else
        area = slice * segment_length - (index == 0 ? 1 : 0);
    } else {
      if (same_lane)
        area = lane_length - segment_length + index - 1;
      else
        area = lane_length - segment_length - (index == 0 ? 1 : 0);
    }
    uint64_t x = pseudo_rand & 0xFFFFFFFFu;
    x = (x * x) >> 32;
    uint64_t relative = area - 1 - ((area * x) >> 32);
    uint32_t start_position = 0;
    if (pass != 0) start_position = slice == SYNC_POINTS - 1 ? 0 : (slice + 1) * segment_length;
    uint32_t ref_index = (uint32_t)((start_position + relative) % lane_length);

    compress(&memory[prev], &memory[(uint64_t)lane_length * ref_lane + ref_index], &memory[curr], pass != 0, r, z);
  }
}
