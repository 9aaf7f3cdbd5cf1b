// The check and decryption of one type 2 encrypted text ("2.iv|data|mac",
// base64 parts) under the key in use: HMAC-SHA256 of iv and data, then
// AES-256-CBC with PKCS#7 padding. It is the sync workers' road for the many
// small texts of a vault, compiled to wasm32 (scripts/wasmModules.ts); the
// script engine did the same work several times slower. It takes exactly the
// texts `KeyedCipherState.openType2Text` takes and answers them alike, which
// the tests hold it to; anything it refuses goes the general way, which says
// why.
//
// Freestanding: no libc, one instance per worker, its buffers in its own
// memory. The page writes the key (32 bytes of AES key, then 32 of MAC key)
// into key_buffer() and calls use_key(), then writes each text's characters
// into text_buffer() (text_capacity() bytes) and calls open_text(length): the
// plaintext's length in out_buffer() (out_capacity() bytes), -1 for a text it refuses, -2 for one too long for its
// buffers. wipe() overwrites every key, text and plaintext it holds.
#include <stdint.h>

typedef uint8_t u8;
typedef uint32_t u32;

#define TEXT_MAX (96 * 1024)
#define DATA_MAX (64 * 1024)

static u8 key_bytes[64];
static u8 text[TEXT_MAX];
static u8 data[DATA_MAX];
static u8 out[DATA_MAX];
static u8 block[128];
// How far into text and into data and out any text since the last wipe reached.
static u32 text_used, data_used;
// One text's IV, MAC and the MAC computed over it. Every temporary lives here,
// not on the stack, so that wipe() reaches it.
static u8 iv[16], mac[32], computed[32];

// AES-256's decryption round keys (the equivalent inverse cipher), as big-endian words.
static u32 round_keys[60];
// SHA-256 states after the MAC key's inner and outer pads.
static u32 inner[8], outer[8];

static u8 sbox[256], inverse_sbox[256];
static u32 td0[256], td1[256], td2[256], td3[256];
static int tables_made;

static const u32 sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
static const u32 sha256_initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

static void clear(void* at, u32 length) {
  volatile u8* bytes = (volatile u8*)at;
  for (u32 i = 0; i < length; i++) bytes[i] = 0;
}

// ---- AES-256 decryption -------------------------------------------------

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
static u8 gf_mul(u8 a, u8 b) {
  u8 product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = (u8)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return product;
}

static u8 rotate_byte(u8 x, int by) { return (u8)((x << by) | (x >> (8 - by))); }

// The S-box from its definition (the inverse in GF(2^8), then the affine map), and the decryption's tables from it.
static void make_tables(void) {
  for (int x = 0; x < 256; x++) {
    u8 inverse = 0;
    if (x) {
      // x^254 is x's inverse.
      u8 power = (u8)x, result = 1;
      for (int e = 254; e; e >>= 1) {
        if (e & 1) result = gf_mul(result, power);
        power = gf_mul(power, power);
      }
      inverse = result;
    }
    u8 s = (u8)(inverse ^ rotate_byte(inverse, 1) ^ rotate_byte(inverse, 2) ^ rotate_byte(inverse, 3) ^
                rotate_byte(inverse, 4) ^ 0x63);
    sbox[x] = s;
    inverse_sbox[s] = (u8)x;
  }
  for (int x = 0; x < 256; x++) {
    u8 s = inverse_sbox[x];
    u32 word = ((u32)gf_mul(0x0e, s) << 24) | ((u32)gf_mul(0x09, s) << 16) | ((u32)gf_mul(0x0d, s) << 8) | gf_mul(0x0b, s);
    td0[x] = word;
    td1[x] = (word >> 8) | (word << 24);
    td2[x] = (word >> 16) | (word << 16);
    td3[x] = (word >> 24) | (word << 8);
  }
  tables_made = 1;
}

static u32 sub_word(u32 w) {
  return ((u32)sbox[w >> 24] << 24) | ((u32)sbox[(w >> 16) & 0xff] << 16) | ((u32)sbox[(w >> 8) & 0xff] << 8) |
         sbox[w & 0xff];
}

// InvMixColumns of one word: td0..3 hold the column's multiples of inverse_sbox[x], and inverse_sbox[sbox[x]] is x.
static u32 inverse_mix(u32 w) {
  return td0[sbox[w >> 24]] ^ td1[sbox[(w >> 16) & 0xff]] ^ td2[sbox[(w >> 8) & 0xff]] ^ td3[sbox[w & 0xff]];
}

static u32 read_be(const u8* p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }

static void write_be(u8* p, u32 w) {
  p[0] = (u8)(w >> 24);
  p[1] = (u8)(w >> 16);
  p[2] = (u8)(w >> 8);
  p[3] = (u8)w;
}

// The expanded encryption key, from which the decryption's round keys are made.
static u32 expanded[60];

static void expand_decryption_key(const u8* key) {
  u32* w = expanded;
  for (int i = 0; i < 8; i++) w[i] = read_be(key + 4 * i);
  u32 rcon = 0x01;
  for (int i = 8; i < 60; i++) {
    u32 t = w[i - 1];
    if (i % 8 == 0) {
      t = sub_word((t << 8) | (t >> 24)) ^ (rcon << 24);
      rcon = gf_mul((u8)rcon, 2);
    } else if (i % 8 == 4) {
      t = sub_word(t);
    }
    w[i] = w[i - 8] ^ t;
  }
  // The last round's key first; the middle rounds' through InvMixColumns.
  for (int round = 0; round <= 14; round++) {
    for (int j = 0; j < 4; j++) {
      u32 k = w[4 * (14 - round) + j];
      round_keys[4 * round + j] = (round == 0 || round == 14) ? k : inverse_mix(k);
    }
  }
  clear(expanded, sizeof expanded);
}

static void decrypt_block(const u8* in, u8* to) {
  const u32* rk = round_keys;
  u32 s0 = read_be(in) ^ rk[0], s1 = read_be(in + 4) ^ rk[1], s2 = read_be(in + 8) ^ rk[2], s3 = read_be(in + 12) ^ rk[3];
  for (int round = 1; round < 14; round++) {
    rk += 4;
    u32 t0 = td0[s0 >> 24] ^ td1[(s3 >> 16) & 0xff] ^ td2[(s2 >> 8) & 0xff] ^ td3[s1 & 0xff] ^ rk[0];
    u32 t1 = td0[s1 >> 24] ^ td1[(s0 >> 16) & 0xff] ^ td2[(s3 >> 8) & 0xff] ^ td3[s2 & 0xff] ^ rk[1];
    u32 t2 = td0[s2 >> 24] ^ td1[(s1 >> 16) & 0xff] ^ td2[(s0 >> 8) & 0xff] ^ td3[s3 & 0xff] ^ rk[2];
    u32 t3 = td0[s3 >> 24] ^ td1[(s2 >> 16) & 0xff] ^ td2[(s1 >> 8) & 0xff] ^ td3[s0 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
#define LAST(a, b, c, d, k)                                                                                   \
  ((((u32)inverse_sbox[(a) >> 24] << 24) | ((u32)inverse_sbox[((b) >> 16) & 0xff] << 16) |                   \
    ((u32)inverse_sbox[((c) >> 8) & 0xff] << 8) | inverse_sbox[(d) & 0xff]) ^                                  \
   (k))
  write_be(to, LAST(s0, s3, s2, s1, rk[0]));
  write_be(to + 4, LAST(s1, s0, s3, s2, rk[1]));
  write_be(to + 8, LAST(s2, s1, s0, s3, rk[2]));
  write_be(to + 12, LAST(s3, s2, s1, s0, rk[3]));
#undef LAST
}

// ---- HMAC-SHA256 ----------------------------------------------------------

static u32 rotr(u32 x, int by) { return (x >> by) | (x << (32 - by)); }

// SHA-256's message schedule.
static u32 schedule[64];

static void compress(u32* state, const u8* chunk) {
  u32* w = schedule;
  for (int i = 0; i < 16; i++) w[i] = read_be(chunk + 4 * i);
  for (int i = 16; i < 64; i++) {
    u32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    u32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; i++) {
    u32 t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + sha256_k[i] + w[i];
    u32 t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

static void pad_state(u32* state, const u8* mac_key, u8 xor) {
  for (int i = 0; i < 64; i++) block[i] = (u8)((i < 32 ? mac_key[i] : 0) ^ xor);
  for (int i = 0; i < 8; i++) state[i] = sha256_initial[i];
  compress(state, block);
}

static u32 hash_state[8];

// SHA-256 of a pad block (already in `start`) followed by `first` and `second`.
static void finish_after_pad(const u32* start, const u8* first, u32 first_length, const u8* second, u32 second_length,
                             u8* digest) {
  for (int i = 0; i < 8; i++) hash_state[i] = start[i];
  u32 length = first_length + second_length, at = 0;
  // Whole blocks, gathered from the two parts.
  while (length - at >= 64) {
    for (u32 i = 0; i < 64; i++, at++) block[i] = at < first_length ? first[at] : second[at - first_length];
    compress(hash_state, block);
  }
  u32 rest = length - at;
  for (u32 i = 0; i < rest; i++, at++) block[i] = at < first_length ? first[at] : second[at - first_length];
  block[rest] = 0x80;
  u32 end = rest + 1 > 56 ? 128 : 64;
  for (u32 i = rest + 1; i < end - 8; i++) block[i] = 0;
  uint64_t bits = (uint64_t)(64 + length) * 8;
  for (int i = 0; i < 8; i++) block[end - 1 - i] = (u8)(bits >> (8 * i));
  compress(hash_state, block);
  if (end == 128) compress(hash_state, block + 64);
  for (int i = 0; i < 8; i++) write_be(digest + 4 * i, hash_state[i]);
}

// ---- base64 ---------------------------------------------------------------

// Each character's six bits, -1 for one outside the alphabet; made with the AES tables.
static signed char base64_values[256];

static void make_base64_values(void) {
  for (int c = 0; c < 256; c++) base64_values[c] = -1;
  for (int i = 0; i < 26; i++) {
    base64_values['A' + i] = (signed char)i;
    base64_values['a' + i] = (signed char)(26 + i);
  }
  for (int i = 0; i < 10; i++) base64_values['0' + i] = (signed char)(52 + i);
  base64_values['+'] = 62;
  base64_values['/'] = 63;
}

static int base64_value(u8 c) { return base64_values[c]; }

// The data characters of [start, end): without one or two "=" of a padded
// whole; -1 for a length no base64 has. As base64DataLength in bytes/.
static int data_length(const u8* s, u32 start, u32 end) {
  u32 length = end - start;
  if (length % 4 == 0 && length > 0 && s[end - 1] == '=') {
    length--;
    if (s[end - 2] == '=') length--;
  }
  return length % 4 == 1 ? -1 : (int)length;
}

// Decodes `length` data characters, four at a time, the bits of a short end
// taken as they stand; the byte count, or -1. As decodeBase64Into in bytes/.
static int decode(const u8* s, u32 length, u8* to) {
  u32 tail = length % 4, whole = length - tail, o = 0;
  for (u32 i = 0; i < whole; i += 4) {
    int a = base64_value(s[i]), b = base64_value(s[i + 1]), c = base64_value(s[i + 2]), d = base64_value(s[i + 3]);
    if ((a | b | c | d) < 0) return -1;
    u32 group = ((u32)a << 18) | ((u32)b << 12) | ((u32)c << 6) | (u32)d;
    to[o++] = (u8)(group >> 16);
    to[o++] = (u8)(group >> 8);
    to[o++] = (u8)group;
  }
  if (tail > 1) {
    int a = base64_value(s[whole]), b = base64_value(s[whole + 1]), c = tail == 3 ? base64_value(s[whole + 2]) : 0;
    if ((a | b | c) < 0) return -1;
    u32 group = ((u32)a << 18) | ((u32)b << 12) | ((u32)c << 6);
    to[o++] = (u8)(group >> 16);
    if (tail == 3) to[o++] = (u8)(group >> 8);
  }
  return (int)o;
}

// ---- the page's calls -----------------------------------------------------

__attribute__((export_name("key_buffer"))) u8* key_buffer(void) { return key_bytes; }
__attribute__((export_name("text_buffer"))) u8* text_buffer(void) { return text; }
__attribute__((export_name("out_buffer"))) u8* out_buffer(void) { return out; }
__attribute__((export_name("text_capacity"))) u32 text_capacity(void) { return TEXT_MAX; }
__attribute__((export_name("out_capacity"))) u32 out_capacity(void) { return DATA_MAX; }

// Takes the key in key_buffer() for the texts that follow, and overwrites it there.
__attribute__((export_name("use_key"))) void use_key(void) {
  if (!tables_made) {
    make_tables();
    make_base64_values();
  }
  expand_decryption_key(key_bytes);
  pad_state(inner, key_bytes + 32, 0x36);
  pad_state(outer, key_bytes + 32, 0x5c);
  clear(key_bytes, sizeof key_bytes);
}

__attribute__((export_name("wipe"))) void wipe(void) {
  clear(key_bytes, sizeof key_bytes);
  clear(round_keys, sizeof round_keys);
  clear(inner, sizeof inner);
  clear(outer, sizeof outer);
  clear(text, text_used);
  clear(data, data_used);
  clear(out, data_used);
  text_used = data_used = 0;
  clear(block, sizeof block);
  clear(expanded, sizeof expanded);
  clear(schedule, sizeof schedule);
  clear(hash_state, sizeof hash_state);
  clear(iv, sizeof iv);
  clear(mac, sizeof mac);
  clear(computed, sizeof computed);
}

static int find_bar(u32 from, u32 length) {
  for (u32 i = from; i < length; i++)
    if (text[i] == '|') return (int)i;
  return -1;
}

__attribute__((export_name("open_text"))) int open_text(u32 length) {
  if (length > TEXT_MAX) return -2;
  if (length > text_used) text_used = length;
  if (length < 2 || text[0] != '2' || text[1] != '.') return -1;
  int bar1 = find_bar(2, length);
  int bar2 = bar1 < 0 ? -1 : find_bar((u32)bar1 + 1, length);
  if (bar2 < 0 || find_bar((u32)bar2 + 1, length) >= 0) return -1;
  int iv_length = data_length(text, 2, (u32)bar1);
  int body_length = data_length(text, (u32)bar1 + 1, (u32)bar2);
  int mac_length = data_length(text, (u32)bar2 + 1, length);
  // 16 and 32 bytes take 22 and 43 data characters.
  if (iv_length != 22 || mac_length != 43 || body_length < 0) return -1;
  u32 body_bytes = ((u32)body_length * 3) >> 2;
  if (body_bytes > DATA_MAX) return -2;
  if (body_bytes > data_used) data_used = body_bytes;
  if (decode(text + 2, 22, iv) < 0 || decode(text + bar1 + 1, (u32)body_length, data) < 0 ||
      decode(text + bar2 + 1, 43, mac) < 0) {
    return -1;
  }
  finish_after_pad(inner, iv, 16, data, body_bytes, computed);
  finish_after_pad(outer, computed, 32, 0, 0, computed);
  u8 difference = 0;
  for (int i = 0; i < 32; i++) difference |= (u8)(computed[i] ^ mac[i]);
  if (difference) return -1;
  if (body_bytes == 0 || body_bytes % 16 != 0) return -1;
  const u8* previous = iv;
  for (u32 at = 0; at < body_bytes; at += 16) {
    decrypt_block(data + at, out + at);
    for (int i = 0; i < 16; i++) out[at + i] ^= previous[i];
    previous = data + at;
  }
  u8 pad = out[body_bytes - 1];
  int bad = pad == 0 || pad > 16;
  for (u32 i = 1; i <= 16 && !bad; i++)
    if (i <= pad && out[body_bytes - i] != pad) bad = 1;
  if (bad) {
    clear(out, body_bytes);
    return -1;
  }
  return (int)(body_bytes - pad);
}
