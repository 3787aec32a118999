// The fields a signer changes in a PE32 image, and the certificate table it appends.
#include "archive/program_signature.h"

#include <string.h>

#include "archive/archive_state.h"

static const int32_t NEW_HEADER_AT = 0x3C;    // the DOS header's pointer to "PE\0\0"
static const int32_t FILE_HEADER_SIZE = 24;   // "PE\0\0" and the COFF header
static const int32_t OPTIONAL_SIZE_AT = 20;   // in it: SizeOfOptionalHeader
static const uint16_t PE32_MAGIC = 0x10B;
static const int32_t CHECKSUM_AT = 64;        // in the optional header
static const int32_t DIRECTORY_COUNT_AT = 92;
static const int32_t DIRECTORIES_AT = 96;
static const int32_t SECURITY_INDEX = 4;

static uint16_t readHalf(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

int findSignatureFields(const uint8_t* head, int32_t count, SignatureFields* fields) {
  if (!head || count < NEW_HEADER_AT + 4 || head[0] != 'M' || head[1] != 'Z') return 0;
  uint32_t peAt = readFileWord(head + NEW_HEADER_AT);
  int64_t optionalAt = (int64_t)peAt + FILE_HEADER_SIZE;
  int64_t securityAt = optionalAt + DIRECTORIES_AT + SECURITY_INDEX * SECURITY_ENTRY_SIZE;
  if (securityAt + SECURITY_ENTRY_SIZE > count) return 0;
  const uint8_t* pe = head + peAt;
  const uint8_t* optional = head + optionalAt;
  if (memcmp(pe, "PE\0\0", 4) != 0 || readHalf(optional) != PE32_MAGIC) return 0;
  // The entry exists only when the header is long enough and counts it.
  if (readHalf(pe + OPTIONAL_SIZE_AT) < securityAt + SECURITY_ENTRY_SIZE - optionalAt ||
      readFileWord(optional + DIRECTORY_COUNT_AT) <= (uint32_t)SECURITY_INDEX)
    return 0;
  fields->checksumAt = (int32_t)optionalAt + CHECKSUM_AT;
  fields->securityAt = (int32_t)securityAt;
  return 1;
}

int findCertificateTable(const uint8_t* head, int32_t count, int64_t fileSize,
                         uint32_t* tableOffset, uint32_t* tableSize) {
  SignatureFields fields;
  if (!findSignatureFields(head, count, &fields)) return 0;
  uint32_t offset = readFileWord(head + fields.securityAt);
  uint32_t size = readFileWord(head + fields.securityAt + 4);
  if (size == 0 || offset % 8 != 0 || offset < (uint32_t)(fields.securityAt + SECURITY_ENTRY_SIZE) ||
      (int64_t)offset + size != fileSize)
    return 0;
  *tableOffset = offset;
  *tableSize = size;
  return 1;
}

int32_t paddingInFront(const uint8_t* before, int32_t count) {
  int32_t zeros = 0;
  while (zeros < count && zeros < MAX_SIGNATURE_PADDING && before[count - 1 - zeros] == 0) zeros++;
  return zeros;
}

int clearSignature(uint8_t* head, int32_t count) {
  SignatureFields fields;
  if (!findSignatureFields(head, count, &fields)) return 0;
  static const uint8_t unsignedEntry[SECURITY_ENTRY_SIZE] = {0};
  if (memcmp(head + fields.securityAt, unsignedEntry, SECURITY_ENTRY_SIZE) == 0) return 0;
  memset(head + fields.securityAt, 0, SECURITY_ENTRY_SIZE);
  // The checksum covered the file with its table; 0 is what an unchecked image has.
  writeFileWord(head + fields.checksumAt, 0);
  return 1;
}

// Set while copyImageEntry's first chunk is still to come.
static int imageHeadPending = 0;

static void clearHeadOfCopy(uint8_t* chunk, int32_t length) {
  if (imageHeadPending) clearSignature(chunk, length);
  imageHeadPending = 0;
}

int copyImageEntry(const char* name) {
  DataHook previous = dataHook;
  dataHook = clearHeadOfCopy;
  // Only an image stored plain lies in the file as the program's bytes.
  const DirRecord* record = findEntry(name, FIND_DATA);
  imageHeadPending = record && record->kind == DIR_STORED && record->key == 0;
  int ok = copyEntry(name, DATA_HOOK);
  imageHeadPending = 0;
  dataHook = previous;
  return ok;
}
