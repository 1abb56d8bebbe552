// The numbers by which statfs names the types of file system the program tells apart (f_type).
#pragma once

namespace platform::fs_type {

inline constexpr unsigned long kExt4 = 0xEF53;  // also ext2 and ext3, which share it
inline constexpr unsigned long kXfs = 0x58465342;
inline constexpr unsigned long kBtrfs = 0x9123683E;
inline constexpr unsigned long kTmpfs = 0x01021994;
inline constexpr unsigned long kRamfs = 0x858458F6;
inline constexpr unsigned long kF2fs = 0xF2F52010;
inline constexpr unsigned long kZfs = 0x2FC12FC1;
inline constexpr unsigned long kBcachefs = 0xCA451A4E;
inline constexpr unsigned long kFat = 0x4D44;  // FAT12/16/32 (vfat, msdos)
inline constexpr unsigned long kExfat = 0x2011BAB0;
inline constexpr unsigned long kNtfs = 0x7366746E;  // the kernel's ntfs3
inline constexpr unsigned long kSmb2 = 0xFE534D42;  // SMB2/3
inline constexpr unsigned long kCifs = 0xFF534D42;
inline constexpr unsigned long kFuse = 0x65735546;

}  // namespace platform::fs_type
