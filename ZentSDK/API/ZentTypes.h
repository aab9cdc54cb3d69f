/* The value types of the library's exported interface, in C: the time-stamp
 * and find records, the mount, access and seek values and the attribute
 * bits. Included by ZentSDKAPI.h. */
#ifndef ZENTSDK_API_ZENTTYPES_H
#define ZENTSDK_API_ZENTTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ZENT_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define ZENT_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* Texts cross the interface as zero-terminated strings of 4-byte characters,
 * one code point each. */
ZENT_STATIC_ASSERT(sizeof(wchar_t) == 4, "wide characters are 4 bytes");

/* A date and time: eight signed 16-bit fields, 16 bytes, no padding.
 * timeZone is the minutes to add to the stored time to obtain UTC (0: the
 * time is UTC); there is no year 0; second 60 is a leap second. */
typedef struct _ZENT_TIMESTAMP {
    int16_t timeZone;
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t milliseconds;
} _ZENT_TIMESTAMP;
ZENT_STATIC_ASSERT(sizeof(_ZENT_TIMESTAMP) == 16, "_ZENT_TIMESTAMP is 16 bytes");

/* Attribute bits of a file or folder. */
#define _ZENT_ATTRIBUTE_READONLY 0x00000001u
/* Made by the library: a virtual folder, a generated document or a
 * synthesized clip. */
#define _ZENT_ATTRIBUTE_VIRTUAL 0x40000000u

/* One entry of a search: 316 bytes, the size at offset 308 (4-byte packing). */
#pragma pack(push, 4)
typedef struct _ZENT_FIND_DATA {
    /* The entry's name in the volume's naming mode: at most 63 characters,
     * always terminated. */
    wchar_t name[64];
    uint32_t attributes;
    _ZENT_TIMESTAMP creationTime;
    _ZENT_TIMESTAMP lastAccessTime;
    _ZENT_TIMESTAMP lastWriteTime;
    uint64_t size;
} _ZENT_FIND_DATA;
#pragma pack(pop)
ZENT_STATIC_ASSERT(sizeof(_ZENT_FIND_DATA) == 316, "_ZENT_FIND_DATA is 316 bytes");
ZENT_STATIC_ASSERT(offsetof(_ZENT_FIND_DATA, attributes) == 256, "attributes at 256");
ZENT_STATIC_ASSERT(offsetof(_ZENT_FIND_DATA, creationTime) == 260, "creation time at 260");
ZENT_STATIC_ASSERT(offsetof(_ZENT_FIND_DATA, lastAccessTime) == 276, "last access time at 276");
ZENT_STATIC_ASSERT(offsetof(_ZENT_FIND_DATA, lastWriteTime) == 292, "last write time at 292");
ZENT_STATIC_ASSERT(offsetof(_ZENT_FIND_DATA, size) == 308, "size at 308");

/* Naming mode of a volume, bits 0 to 2 of the mount mode: clips and edit
 * lists named by their ids, or by the names of the disc's alias list. */
typedef uint32_t _ZENT_NAMING_MODE;
#define _ZENT_NAMING_CANONICAL 1u
#define _ZENT_NAMING_ARBITRARY 2u

/* Data-item mode, bit 31 of the mount mode: handed to the reader of the
 * volume's synthesized clips. */
typedef uint32_t _ZENT_DATA_ITEM_MODE;
#define _ZENT_DATA_ITEM_MODE_ON 0x80000000u

/* Desired access of a file; reading is the only one accepted. */
#define _ZENT_ACCESS_READ 0x80000000u
#define _ZENT_ACCESS_WRITE 0x40000000u

/* Origin of a seek. Other values are refused. */
typedef int32_t _ZENT_WHENCE;
#define _ZENT_SEEK_BEGIN 0
#define _ZENT_SEEK_CURRENT 1
#define _ZENT_SEEK_END 2

/* Results: truth functions return _ZENT_SUCCESS or _ZENT_FAILURE, functions
 * that create an object its handle (0 included) or _ZENT_NO_HANDLE. */
#define _ZENT_SUCCESS (-1)
#define _ZENT_FAILURE 0
#define _ZENT_NO_HANDLE (-1)

#endif
