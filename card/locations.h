// The card's program counter: the `location` a run-time error is reported
// against. Step n of the main flow is n * 10; the statements of the picture
// and of the caption loop are numbered 181-189 and 191-197 inside steps 18
// and 19. The numbers are part of what a user may quote back to us, so they
// never change meaning: add new ones, do not renumber.
#pragma once

#include <cstdint>

namespace card::location {

constexpr std::uint32_t step(int n) { return static_cast<std::uint32_t>(n) * 10; }

// The picture.
inline constexpr std::uint32_t kReadLayerCount = 181;
inline constexpr std::uint32_t kLayerLoop = 182;
inline constexpr std::uint32_t kReadLayer = 183;
inline constexpr std::uint32_t kColumnLoop = 184;
inline constexpr std::uint32_t kReadSpan = 185;
inline constexpr std::uint32_t kRowLoop = 186;
inline constexpr std::uint32_t kCellColour = 187;
inline constexpr std::uint32_t kCellPlace = 188;
inline constexpr std::uint32_t kCellGlyph = 189;

// The caption loop.
inline constexpr std::uint32_t kCaptionColour = 191;
inline constexpr std::uint32_t kFirstCaptionPlace = 192;
inline constexpr std::uint32_t kFirstCaptionText = 193;
inline constexpr std::uint32_t kSecondCaptionPlace = 194;
inline constexpr std::uint32_t kSecondCaptionText = 195;
inline constexpr std::uint32_t kPollKey = 196;
inline constexpr std::uint32_t kLoopTest = 197;

}  // namespace card::location
