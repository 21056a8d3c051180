// The text marks of printed x-sheet cells.
#include "formats/print_cell_marks.h"

#include <algorithm>

#include "scene/cell_texts.h"

namespace {
// A bar of level 0 to 10 drawn from the field's right end: level / 2 '=', a '-' for an odd
// level, blanks to the left of that; a level or width of 0 leaves the field as it is.
void level_bar(char* line, int32_t position, int32_t width, int64_t level) {
  // Level 7 in a field of 10 at position 20 puts '=' at columns 29, 28 and 27 and '-' at 26. Both
  // loops stop at position, so a narrow field cuts the bar and its neighbour stays untouched.
  level = std::clamp<int64_t>(level, 0, 10);
  if (level == 0 || width <= 0) return;
  int32_t column = position + width - 1;
  for (int32_t i = 0; i < level / 2 && column >= position; ++i) line[column--] = '=';
  if (column < position) return;
  if (level & 1) line[column] = '-';
  for (--column; column >= position; --column) line[column] = ' ';
}

char letter_mark(int64_t letter) {
  switch (letter) {
    case 'E': return '*';
    case 'M': return '%';
    case 'P': return '#';
    case 'S': return '~';
    case 'X': return char(0x40);
    default: return ' ';
  }
}

void percentage(char* line, int32_t position, int64_t value) {
  // The division rounds up, so a value of 1 already shows as 1% and only 0 shows as 0%; 128 gives
  // 51, and 253 to 255 all give 100.
  int64_t percent = (std::clamp<int64_t>(value, 0, 255) * 100 + 254) / 255;
  char* out = line + position;
  // 100 fills all three characters and leaves no room for the percent sign.
  if (percent > 99) {
    out[0] = '1', out[1] = '0', out[2] = '0';
    return;
  }
  out[0] = percent >= 10 ? char('0' + percent / 10) : ' ';
  out[1] = char('0' + percent % 10);
  out[2] = '%';
}

void key_letters(char* line, int32_t position, int64_t code) {
  // Each half of the byte is a letter counted from 'A': 0x25 prints " CF", while 0x33 prints " D "
  // because equal letters are shown once.
  uint8_t pair = cell_key_pair(uint32_t(code));
  char first = char('A' + (pair >> 4)), second = char('A' + (pair & 15));
  line[position] = ' ';
  line[position + 1] = first;
  line[position + 2] = first == second ? ' ' : second;
}
}  // namespace

int32_t print_cell_marks(char* line, int32_t kind, int32_t position, int32_t width_or_value,
                         const int64_t* values) {
  static const int64_t kNone[2] = {};
  // Two zeros stand in for missing values, enough for the stereo bar, which reads both.
  if (!values) values = kNone;
  switch (kind) {
    case 0:
    case 1:
      for (int32_t i = 0; i < width_or_value; ++i) line[position + i] = '-';
      break;
    case 3: line[position] = '|'; break;
    case 4:
    case 5: line[position] = '%'; break;
    case 6: line[position] = ' '; break;
    case 7: return 1;
    case 8:
      // Levels below 832 give 0 and draw nothing; the cap at 0x3FFF makes the loudest bar 10.
      level_bar(line, position, width_or_value, (std::min<int64_t>(values[0], 0x3FFF) + 768) / 1600);
      break;
    case 9: line[position] = letter_mark(values[0]); break;
    case 11:
    case 14: percentage(line, position, values[0]); break;
    case 12:
    case 15: key_letters(line, position, values[0]); break;
    case 17:
      // The sum of both channels has twice the range, so the step and the offset double too.
      level_bar(line, position, width_or_value,
                (std::min<int64_t>(values[0] + values[1], 0x7FFE) + 1536) / 3200);
      break;
    default: break;
  }
  return 0;
}
