// A signed program file: a signer appends a certificate table (WIN_CERTIFICATE
// records, 8-aligned, after up to 7 zero bytes of padding) behind everything else,
// records its offset and size in the security entry (index 4) of the PE32 image's
// data directories, and rewrites the header's checksum.
//
//   file:  [ program image | entry data | directory ] [ 0..7 zero bytes ] [ certificate table ]
//                                                  ^ archive end          ^ table offset
//
// Pure functions over the file's first bytes, shared by the reader (which finds the
// directory in front of the table), the writer of the uninstaller (whose copy of the
// image must not claim a table it does not have) and gluepack.
#pragma once
#include <stdint.h>

#include "archive/glue_archive.h"

// Where a signer's fields lie in a PE32 image's header, as offsets from its first byte.
struct SignatureFields {
  int32_t checksumAt;  // the optional header's 4-byte checksum
  int32_t securityAt;  // the security directory's entry: 4-byte file offset, 4-byte size
};
const int32_t SECURITY_ENTRY_SIZE = 8;
// The file's first bytes the reader takes to find the fields: headers lie well inside.
const int32_t SIGNATURE_HEAD_BYTES = 1024;
const int32_t MAX_SIGNATURE_PADDING = 7;

// 1 when head (count bytes from the file's start) holds a PE32 image header that has
// a security directory entry; fills fields.
int findSignatureFields(const uint8_t* head, int32_t count, SignatureFields* fields);

// 1 when head's security directory names a certificate table as a signer appends it:
// not empty, at an 8-aligned offset after the headers, ending exactly at fileSize.
int findCertificateTable(const uint8_t* head, int32_t count, int64_t fileSize,
                         uint32_t* tableOffset, uint32_t* tableSize);

// How many of the count bytes just in front of a certificate table may be alignment
// padding: the zero bytes that end them, at most MAX_SIGNATURE_PADDING.
int32_t paddingInFront(const uint8_t* before, int32_t count);

// Clears the security entry and the checksum of a signed image (a PE32 image whose
// security entry is not empty), given its first count bytes; 1 when it did. An
// unsigned image, or bytes that are no PE32 image, are left as they are.
int clearSignature(uint8_t* head, int32_t count);

// copyEntry (name, 0) of a program image into the output archive, with the header of
// the copy cleared of a signature (clearSignature) when the entry is stored plain:
// a signed setup's image goes on without the table its signer appended.
int copyImageEntry(const char* name);
