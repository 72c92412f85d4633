// The program's resources as Windows reads them back: the version block, the manifest and the
// icon group with its seven sizes.
#include "runner/windows/resource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The path of the test program itself: the version resource is read from this executable, not from
// Norvale.exe.
std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Copies a resource of the running executable, or gives an empty string when it is not found.
// Resource data has no closing zero, so the length comes from SizeofResource, and zero bytes
// inside are kept.
std::string ResourceBytes(LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(nullptr, found));
}

struct VersionString {
    const wchar_t* name;
    const wchar_t* value;
};

TEST(Resources, TheVersionBlockCarriesTheVersionWithItsBuildNumber)
{
    const std::wstring path = ModulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query returns a pointer into block, not a copy, so block must stay alive and
    // unchanged while fixed is used.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Each DWORD packs two parts, the high word first: 1.6 is 0x00010006 and 3.28 is 0x0003001C,
    // together 1.6.3 with build 28.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((1 << 16) | 6));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD((3 << 16) | 28));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    const VersionString strings[] = {
        {L"FileVersion", L"1.6.3+28"},    {L"ProductVersion", L"1.6.3+28"},
        {L"FileDescription", L"Norvale"}, {L"ProductName", L"Norvale"},
        {L"InternalName", L"Norvale"},    {L"OriginalFilename", L"Norvale.exe"},
    };
    for (const VersionString& s : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        // The strings sit in a table named by language and code page in hex, here 0409 and 04b0; a
        // block built for another pair fails the query.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.name;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << std::string(query.begin(), query.end());
        EXPECT_EQ(std::wstring(value), s.value) << std::string(query.begin(), query.end());
    }
}

TEST(Resources, TheManifestAsksNoElevationPerMonitorDpiAndWindowsTen)
{
    const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos) << manifest;
}

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// Two-byte packing makes this 14 bytes, as stored in the resource. Default alignment would pad it
// to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Resources, TheIconGroupHasSevenThirtyTwoBitSizes)
{
    const std::string group = ResourceBytes(MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    ASSERT_EQ(header->type, 1);
    // The exact size makes the indexing below stay in bounds: seven entries need 6 + 7 * 14 = 104
    // bytes.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + header->count * sizeof(IconGroupEntry));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));

    std::vector<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        const IconGroupEntry& entry = entries[i];
        // One byte cannot hold 256, so the format stores that size as 0.
        sizes.push_back(entry.width == 0 ? 256 : entry.width);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);
        // The group only lists the images; each id must lead to an RT_ICON resource of its own.
        EXPECT_FALSE(ResourceBytes(MAKEINTRESOURCEW(entry.id), RT_ICON).empty()) << entry.id;
    }
    // The order counts too: the entries must run from smallest to largest.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON, 48, 48, 0),
              nullptr);
}

} // namespace
