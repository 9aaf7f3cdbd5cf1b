// The native reference of the window bench's log-in: PBKDF2-SHA256 of the
// master password, then every type 2 text of the sync answer's items checked
// and decrypted with OpenSSL, one after another on one thread, the way a
// plain C client would (base64, HMAC-SHA256, AES-256-CBC with its padding).
//
//   nativeLogin TEXTS KEY_HEX PASSWORD SALT ITERATIONS ROUNDS
//
// TEXTS holds one text a line, KEY_HEX the 64-byte user key. Prints the best
// round as "<pbkdf2 ms> <decryption ms> <texts opened>".
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Decodes padded base64 of `length` characters into `out`; the byte count, or -1.
static int decode_base64(const char* text, size_t length, unsigned char* out) {
  if (length % 4 != 0) return -1;
  int bytes = EVP_DecodeBlock(out, (const unsigned char*)text, (int)length);
  if (bytes < 0) return -1;
  while (length > 0 && text[length - 1] == '=') {
    length--;
    bytes--;
  }
  return bytes;
}

// Checks and decrypts "2.iv|data|mac"; 1 when it opened.
static int open_text(const char* text, const unsigned char* key, EVP_CIPHER_CTX* cipher) {
  static unsigned char iv[32], mac[64], computed[EVP_MAX_MD_SIZE], message[1 << 16], plain[1 << 16];
  if (strncmp(text, "2.", 2) != 0) return 0;
  const char* iv_text = text + 2;
  const char* bar1 = strchr(iv_text, '|');
  const char* bar2 = bar1 ? strchr(bar1 + 1, '|') : NULL;
  if (!bar2 || (size_t)(bar2 - bar1) * 3 / 4 + 16 > sizeof message - 16) return 0;
  int iv_length = decode_base64(iv_text, bar1 - iv_text, iv);
  int data_length = decode_base64(bar1 + 1, bar2 - bar1 - 1, message + 16);
  int mac_length = decode_base64(bar2 + 1, strlen(bar2 + 1), mac);
  if (iv_length != 16 || data_length <= 0 || mac_length != 32) return 0;
  memcpy(message, iv, 16);
  unsigned int computed_length = 0;
  HMAC(EVP_sha256(), key + 32, 32, message, 16 + data_length, computed, &computed_length);
  if (computed_length != 32 || CRYPTO_memcmp(computed, mac, 32) != 0) return 0;
  int out = 0, last = 0;
  if (EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), NULL, key, iv) != 1) return 0;
  if (EVP_DecryptUpdate(cipher, plain, &out, message + 16, data_length) != 1) return 0;
  return EVP_DecryptFinal_ex(cipher, plain + out, &last) == 1;
}

int main(int argc, char** argv) {
  if (argc != 7 || strlen(argv[2]) != 128) {
    fprintf(stderr, "usage: nativeLogin TEXTS KEY_HEX PASSWORD SALT ITERATIONS ROUNDS\n");
    return 2;
  }
  unsigned char key[64];
  for (int i = 0; i < 64; i++) sscanf(argv[2] + 2 * i, "%2hhx", &key[i]);
  FILE* file = fopen(argv[1], "r");
  if (!file) return 2;
  char** texts = NULL;
  size_t count = 0, capacity = 0, line_capacity = 0;
  char* line = NULL;
  ssize_t length;
  while ((length = getline(&line, &line_capacity, file)) > 0) {
    if (line[length - 1] == '\n') line[--length] = '\0';
    if (count == capacity) texts = realloc(texts, (capacity = capacity ? capacity * 2 : 4096) * sizeof *texts);
    texts[count++] = strdup(line);
  }
  fclose(file);
  free(line);

  int iterations = atoi(argv[5]), rounds = atoi(argv[6]);
  double best_kdf = 0, best_decrypt = 0;
  size_t opened = 0;
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  for (int round = 0; round < rounds; round++) {
    unsigned char master_key[32];
    double start = now_ms();
    PKCS5_PBKDF2_HMAC(argv[3], (int)strlen(argv[3]), (const unsigned char*)argv[4], (int)strlen(argv[4]), iterations,
                      EVP_sha256(), 32, master_key);
    double derived = now_ms();
    opened = 0;
    for (size_t i = 0; i < count; i++) opened += open_text(texts[i], key, cipher);
    double done = now_ms();
    if (round == 0 || (derived - start) + (done - derived) < best_kdf + best_decrypt) {
      best_kdf = derived - start;
      best_decrypt = done - derived;
    }
  }
  EVP_CIPHER_CTX_free(cipher);
  printf("%.1f %.1f %zu\n", best_kdf, best_decrypt, opened);
  return opened == count ? 0 : 1;
}
