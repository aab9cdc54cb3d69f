/* The exported interface as a C program sees it through ZentSDKAPI.h: the
 * version, the unsupported calls, the file and find functions refusing what
 * they are handed without a volume, and the last error of each thread, with
 * the lines echoed on standard error. Prints each failed check and exits 1. */
#define _POSIX_C_SOURCE 200809L

#include "ZentSDK/API/ZentSDKAPI.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

static int failures;

#define CHECK(condition)                                                                                  \
    do {                                                                                                  \
        if (!(condition)) {                                                                               \
            printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);                                \
            ++failures;                                                                                   \
        }                                                                                                 \
    } while (0)

/* Standard error goes to a temporary file between these two calls. */
static FILE* captured;
static int savedError;

static void captureError(void)
{
    fflush(stderr);
    captured = tmpfile();
    savedError = dup(2);
    dup2(fileno(captured), 2);
}

/* What was echoed since captureError, in `text` (at most size - 1 bytes). */
static void capturedError(char* text, size_t size)
{
    fflush(stderr);
    dup2(savedError, 2);
    close(savedError);
    rewind(captured);
    size_t const length = fread(text, 1, size - 1, captured);
    text[length] = '\0';
    fclose(captured);
}

static void checkFreshThread(void)
{
    wchar_t message[16];
    unsigned int needed = 0;
    CHECK(_ZENT_GetLastError() == 0);
    CHECK(_ZENT_GetLastErrorWithMessage(message, 16, &needed) == 0);
    CHECK(needed == 9);
    CHECK(wcscmp(message, L"No error") == 0);
}

static void* otherThread(void* unused)
{
    (void)unused;
    checkFreshThread();
    _ZENT_SetLastErrorWithMessage(-3, L"seen here only");
    CHECK(_ZENT_GetLastError() == -3);
    return NULL;
}

int main(void)
{
    char echo[512];
    wchar_t buffer[32];
    unsigned int needed = 0;

    checkFreshThread();

    /* The version, by the buffer protocol; -1 every time. */
    CHECK(_ZENT_GetVersion(NULL, 0, &needed) == -1);
    CHECK(needed == 18);
    wmemset(buffer, L'#', 32);
    CHECK(_ZENT_GetVersion(buffer, 5, &needed) == -1);
    CHECK(wcscmp(buffer, L"Vorn") == 0);
    CHECK(buffer[5] == L'#');
    CHECK(_ZENT_GetVersion(buffer, 18, NULL) == -1);
    CHECK(wcscmp(buffer, L"Vorn ZentSDK 1.00") == 0);
    CHECK(_ZENT_GetLastError() == 0);

    /* Not implemented: -9999 with an empty message. */
    captureError();
    CHECK(_ZENT_GetSdkMode(buffer) == 0);
    capturedError(echo, sizeof echo);
    CHECK(strcmp(echo, "Zent Error:  (-9999)\n") == 0);
    CHECK(_ZENT_GetLastError() == -9999);
    CHECK(_ZENT_GetLastErrorWithMessage(buffer, 32, &needed) == -9999);
    CHECK(needed == 1 && buffer[0] == L'\0');

    captureError();
    _ZENT_SetLastErrorWithMessage(5, NULL);
    _ZENT_SetLastError(0);
    _ZENT_SetLastErrorWithMessage(-1, L"Kl\u00e4rung");
    capturedError(echo, sizeof echo);
    CHECK(strcmp(echo, "Zent Error:  (5)\nZent Error: No error (0)\nZent Error: Kl\xC3\xA4rung (-1)\n") == 0);

    /* Refused, with its own last error in place of the previous one. */
    captureError();
    CHECK(_ZENT_SetFileSize(3, 1024) == 0);
    capturedError(echo, sizeof echo);
    CHECK(_ZENT_GetLastError() == -6);
    CHECK(_ZENT_GetLastErrorWithMessage(buffer, 32, &needed) == -6);
    CHECK(wcsncmp(buffer, L"API call was not supported on t", 31) == 0);
    CHECK(strstr(echo, "Zent Error: API call was not supported on the supplied handle (SetFileSize) @3020:") == echo);

    /* Each thread has its own last error. */
    pthread_t thread;
    captureError();
    CHECK(pthread_create(&thread, NULL, otherThread, NULL) == 0);
    CHECK(pthread_join(thread, NULL) == 0);
    capturedError(echo, sizeof echo);
    CHECK(_ZENT_GetLastError() == -6);

    /* The file and find functions with handle -1, or one that was never
     * handed out: each fails with its code and leaves its outputs. */
    {
        _ZENT_FIND_DATA record;
        unsigned int count = 7;
        long long wide = 7;
        char bytes[4];
        memset(&record, 0xAB, sizeof record);
        captureError();
        CHECK(_ZENT_FindFirstFile(-1, L"*", &record) == -1 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_FindFirstFile(4711, L"*", &record) == -1 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_FindNextFile(-1, &record) == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_FindNextFile(4711, &record) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_FindClose(4711) == 0 && _ZENT_GetLastError() == -4);
        CHECK(record.attributes == 0xABABABABu);
        CHECK(_ZENT_GetFileAttributes(-1, L"/INDEX.XML", &count) == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_SetFileAttributes(4711, L"/INDEX.XML", 0) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_CreateDirectory(-1, L"/a", NULL) == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_RemoveDirectory(-1, L"/a") == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_DeleteFile(-1, L"/a") == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_MoveFile(4711, L"/a", L"/b") == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_ReplaceFile(4711, L"/a", L"/b", NULL, 0, NULL, NULL) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_CreateFile(-1, L"/INDEX.XML", _ZENT_ACCESS_READ, 0, NULL, 0, 0, NULL) == -1);
        CHECK(_ZENT_ReadFile(4711, bytes, 4, &count) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_WriteFile(-1, bytes, 4, &count) == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_SetFilePointer(4711, 0, &wide, _ZENT_SEEK_BEGIN) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_GetFileSize(4711, &wide) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_GetFileType(-1, &count) == 0 && _ZENT_GetLastError() == -5);
        CHECK(_ZENT_GetDrelPath(4711, L"/INDEX.XML", buffer, 32, &count) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_GetClipId(4711, buffer, 32, &count) == 0 && _ZENT_GetLastError() == -4);
        CHECK(_ZENT_CloseHandle(4711) == 0 && _ZENT_GetLastError() == -4);
        capturedError(echo, sizeof echo);
        CHECK(count == 7 && wide == 7);
    }

    if (failures != 0)
        printf("%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
