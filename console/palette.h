// The PC's 16 text colours, as the palette loaded at start shows them: the
// one definition both platforms draw with.
#pragma once

#include <array>
#include <cstdint>

namespace console {

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

namespace palette_detail {
// The palette values: bit 0 blue, 1 green, 2 red, 3-5 the secondary blue,
// green and red. Colour 6 is brown (red with secondary green).
inline constexpr std::array<std::uint8_t, 16> kValues = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};
// Two bits a channel, primary and secondary: levels 0-3 are 00, 55, AA, FF.
constexpr std::uint8_t level(std::uint8_t value, int primaryBit) {
  const int primary = (value >> primaryBit) & 1;
  const int secondary = (value >> (primaryBit + 3)) & 1;
  return static_cast<std::uint8_t>((primary * 2 + secondary) * 0x55);
}
}  // namespace palette_detail

// Colour 0-15 (higher bits ignored).
constexpr Rgb paletteColour(int colour) {
  const std::uint8_t value = palette_detail::kValues[static_cast<std::size_t>(colour & 0x0F)];
  return {palette_detail::level(value, 2), palette_detail::level(value, 1), palette_detail::level(value, 0)};
}

}  // namespace console
