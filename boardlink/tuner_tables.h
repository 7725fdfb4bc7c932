#pragma once
// Start-up bytes of the tuner synthesizers and LNAs, and the LNA gain table.

#include <array>
#include <cstdint>

namespace boardlink {

// Only the first five are written at start-up; the last three stay for reference.
inline constexpr std::array<std::uint8_t, 8> Stv6110InitBytes = {0x5F, 0x18, 0xE7, 0x7F,
                                                                 0x00, 0x01, 0x84, 0x1F};
inline constexpr std::array<std::uint8_t, 11> Stv6111InitBytes = {
    0x08, 0x41, 0x8F, 0x82, 0x39, 0x01, 0x00, 0x43, 0x02, 0xBD, 0x11};
inline constexpr std::array<std::uint8_t, 25> Stv6120InitBytes = {
    0x75, 0x50, 0xCE, 0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0xF4, 0x1A, 0x33, 0xCE,
    0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0x00, 0x00, 0x8C, 0x00, 0x00, 0x8C};
// Registers 1 to 11.
inline constexpr std::array<std::uint8_t, 11> Stb6100InitBytes = {
    0xE1, 0x5E, 0x26, 0x38, 0x3E, 0xC0, 0xDC, 0x8F, 0x4D, 0xEB, 0xDE};
inline constexpr std::array<std::uint8_t, 4> VglnaInitBytes = {0x20, 0x0F, 0x50, 0x20};

// LNA gain in hundredths of a dB: row = register 1 bits 0-4, column = register 3 bits 0-1.
inline constexpr std::int32_t VglnaGainTable[32][4] = {
    {-2020, -1510, -900, -115}, {-2020, -1510, -900, -115}, {-2010, -1500, -890, -100},
    {-2000, -1480, -870, -85},  {-1970, -1450, -835, -50},  {-1940, -1405, -795, -10},
    {-1900, -1355, -740, 40},   {-1860, -1305, -690, 95},   {-1810, -1245, -625, 160},
    {-1765, -1190, -570, 210},  {-1725, -1140, -520, 260},  {-1685, -1090, -470, 310},
    {-1645, -1050, -425, 360},  {-1610, -1010, -380, 400},  {-1570, -965, -335, 450},
    {-1535, -930, -295, 490},   {-1500, -890, -255, 530},   {-1470, -855, -215, 570},
    {-1435, -820, -180, 610},   {-1405, -785, -145, 645},   {-1375, -755, -110, 680},
    {-1350, -725, -80, 710},    {-1320, -690, -50, 745},    {-1295, -660, -20, 780},
    {-1265, -630, 15, 820},     {-1240, -600, 40, 850},     {-1215, -575, 70, 880},
    {-1190, -550, 95, 910},     {-1170, -530, 120, 935},    {-1150, -505, 140, 960},
    {-1130, -480, 160, 980},    {-1110, -460, 185, 1000},
};

}  // namespace boardlink
