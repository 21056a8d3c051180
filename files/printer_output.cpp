// Opening and closing the printer output, text rows, page ends, the print command and the
// conversion of texts into the printer's character set.
#include "files/printer_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/printer_state.h"
#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/text_chars.h"

extern char** environ;

namespace {
PrinterState g_printer = [] {
  PrinterState s{};
  s.distortion = 100;
  return s;
}();

constexpr uint32_t kRangeEnd = 30000;
constexpr char kTempTemplate[] = "/var/tmp/tamlo_print_XXXXXX";
constexpr char kDefaultDevices[] = "/dev/usb/lp0:/dev/lp0";

// Opens the first printer device of the list that opens for writing. Devices are never
// created; the open does not wait for a device (or a pipe) without a reader.
FILE* printer_device_open(const char* list) {
  for (const char* at = list; *at;) {
    const size_t length = std::strcspn(at, ":");
    char path[kPrintDeviceListSize];
    if (length > 0 && length < sizeof path) {
      std::memcpy(path, at, length);
      path[length] = 0;
      const int fd = open(path, O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (FILE* out = fdopen(fd, "w")) return out;
        close(fd);
      }
    }
    at += length;
    if (*at == ':') ++at;
  }
  return nullptr;
}

// Writes one piece of a row at its column as a PostScript string: leading blanks move the
// column, trailing blanks are dropped, and every byte that is not plain printable ASCII, as well
// as '(', ')' and '\', is escaped.
void show_text(PrinterState* s, const char* text, int32_t length, int32_t column) {
  while (length > 0 && text[length - 1] == ' ') --length;
  while (length > 0 && *text == ' ') {
    ++text;
    --length;
    ++column;
  }
  if (length <= 0) return;
  std::fprintf(s->out, "%d -%d.6 m (", column, s->row + 1);
  for (int32_t i = 0; i < length; ++i) {
    const auto byte = uint8_t(text[i]);
    if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) {
      std::fprintf(s->out, "\\%03o", byte);
    } else {
      if (byte == '(' || byte == ')' || byte == '\\') std::fputc('\\', s->out);
      std::fputc(byte, s->out);
    }
  }
  std::fputs(") h\n", s->out);
}

// The row in pieces between the column stops; the character at each stop belongs to the
// decoration there and is skipped.
void show_row(PrinterState* s, const char* text) {
  const auto length = int32_t(std::strlen(text));
  int32_t column = 0;
  for (int32_t i = 0; i < s->stop_count && column < length; ++i) {
    const int32_t stop = s->stops[i];
    if (stop < column) continue;
    const int32_t end = stop < length ? stop : length;
    show_text(s, text + column, end - column, column);
    column = stop + 1;
  }
  if (column < length) show_text(s, text + column, length - column, column);
}

// A print command started and not yet seen to end, with the file it prints.
struct RunningCommand {
  pid_t pid;
  std::string path;
};
std::vector<RunningCommand> g_commands;

// Starts the print command with the file as its one argument, never parsed by the shell, and
// does not wait for it. An outer shell runs the command in a shell of its own,
// /bin/sh -c 'COMMAND "$1"' sh FILE, and deletes the file once that shell has ended, so that a
// command that keeps the file open (a viewer) has it to the end, even when the program has
// ended before. Whatever the command is (one the shell cannot parse, one that exits or execs),
// the outer shell's lines stay its own; a hangup, interrupt or termination (the terminal the
// program ran in closed or interrupted, the job cancelled) still deletes the file, once the
// command has ended. The command gets standard input, output and error alone: the program's
// other files (the log, movie locks, devices, the display connection) stay its own, so that a
// command that outlives it holds none of them. The process, or -1 when none could be started.
pid_t print_command_start(const char* command, const char* path) {
  static const char kOuter[] =
      "trap 'rm -f -- \"$1\"' EXIT; trap 'exit 129' HUP; trap 'exit 130' INT; "
      "trap 'exit 143' TERM; /bin/sh -c \"$2\" sh \"$1\"";
  std::string outer = kOuter;
  std::string inner = std::string(command) + " \"$1\"";
  std::string file = path;
  char sh[] = "/bin/sh", dash_c[] = "-c", name[] = "sh";
  char* argv[] = {sh, dash_c, outer.data(), name, file.data(), inner.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0 ||
      posix_spawn(&pid, sh, &actions, nullptr, argv, environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A print command has ended with the shell's status: a failure is logged, and a command the
// shell could not run (above 126) is forgotten, so that the next dialog offers the default.
void print_command_ended(int status) {
  if (status != 0) {
    char line[96];
    std::snprintf(line, sizeof line, "printer: print command ended with status %d", status);
    log_error(line);
  }
  if (status > 126) g_printer.command[0] = 0;
}

// Whether a job being written or another command's job has the file name (the name of a file
// its shell deleted may come round again).
bool temporary_in_use(const std::string& path, size_t except) {
  if (g_printer.temporary && path == g_printer.temp_path) return true;
  for (size_t i = 0; i < g_commands.size(); ++i)
    if (i != except && g_commands[i].path == path) return true;
  return false;
}

// Takes the status of every print command that has ended, without waiting for the others; the
// file of an ended command is gone (deleted here too, in case its shell could not).
void print_commands_reap() {
  for (size_t i = 0; i < g_commands.size();) {
    int status = 0;
    const pid_t done = waitpid(g_commands[i].pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    if (!temporary_in_use(g_commands[i].path, i)) unlink(g_commands[i].path.c_str());
    g_commands.erase(g_commands.begin() + std::ptrdiff_t(i));
    if (done < 0) continue;
    if (WIFEXITED(status)) print_command_ended(WEXITSTATUS(status));
    else print_command_ended(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
  }
}

// The Latin-1 byte of an accent escape pair, or 0.
uint8_t escape_pair(uint8_t x, uint8_t y) {
  struct Pairs {
    char first;
    const char* seconds;
    const uint8_t* bytes;
  };
  static const uint8_t under[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                  0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                                  0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD7, 0xDF, 0xF7};
  static const uint8_t grave[] = {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
  static const uint8_t acute[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD};
  static const uint8_t circ[] = {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
  static const uint8_t tilde[] = {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5};
  static const uint8_t diaer[] = {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF};
  static const uint8_t ring[] = {0xC5, 0xE5};
  static const uint8_t lig[] = {0xC6, 0xE6};
  static const uint8_t cedil[] = {0xC7, 0xE7};
  static const uint8_t slash[] = {0xD0, 0xD8, 0xDE, 0xF0, 0xF8, 0xFE};
  static const uint8_t semi[] = {0xD5, 0xDB, 0xF5, 0xFB};
  static const uint8_t under_b[] = {0xDF};
  static const Pairs tables[] = {
      {'_', "_!cL0Y|$:Ca<p-R=o+23'uP.,1O>qht?xs%", under},
      {'`', "AEIOUaeiou", grave},
      {'\'', "AEIOUYaeiouy", acute},
      {'^', "AEIOUaeiou", circ},
      {'~', "ANOano", tilde},
      {':', "AEIOUaeiouy", diaer},
      {'.', "Aa", ring},
      {'E', "Aa", lig},
      {',', "Cc", cedil},
      {'/', "DOTdot", slash},
      {';', "OUou", semi},
      {'_', "B", under_b},
  };
  for (const Pairs& t : tables) {
    if (t.first != char(x)) continue;
    if (const char* at = std::strchr(t.seconds, char(y)); at && y) return t.bytes[at - t.seconds];
  }
  return 0;
}
// The path of what a path names once its symbolic links are followed (each link's target read
// from the link's folder), into place; the path itself when it is no link or names nothing.
// False for a loop of links (as many links as the system follows) or a target too long.
bool links_followed(const char* path, char* place, size_t capacity) {
  constexpr int kLinksFollowed = 40;
  std::string at = path;
  for (int hops = 0; hops <= kLinksFollowed; ++hops) {
    struct stat st{};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      if (at.size() >= capacity) return false;
      std::memcpy(place, at.c_str(), at.size() + 1);
      return true;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) return false;
    target[n] = 0;
    const size_t slash = at.rfind('/');
    if (target[0] == '/' || slash == std::string::npos) at = target;
    else at = at.substr(0, slash + 1) + target;
  }
  return false;
}

// Opens the file a job goes to as "<name>.tmp<pid>" beside it; to append, the file's present
// contents are copied in first. A symbolic link at the path is written through: the job goes
// beside the file the link leads to (one that may not exist yet) and takes its place, and the
// link stays. Null when it cannot be made (or the file to append to read), and when something
// other than a regular file is at the path or at the end of its link (a folder, a device, a
// pipe): the rename at the end would put the job in its place.
FILE* output_file_open(PrinterState* s, const char* path, bool append) {
  s->file_path[0] = 0;
  char place[sizeof s->file_path];
  if (!links_followed(path, place, sizeof place)) {
    log_error("printer: the output path's links lead nowhere");
    return nullptr;
  }
  struct stat present{};
  if (lstat(place, &present) == 0 && !S_ISREG(present.st_mode)) {
    log_error("printer: the output path is not a regular file");
    return nullptr;
  }
  std::snprintf(s->file_temp_path, sizeof s->file_temp_path, "%s.tmp%d", place, int(getpid()));
  const int file = open(s->file_temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) return nullptr;
  FILE* out = fdopen(file, "w");
  if (!out) {
    close(file);
    unlink(s->file_temp_path);
    return nullptr;
  }
  if (append) {
    FILE* old = std::fopen(place, "rb");
    bool copied = old != nullptr || errno == ENOENT;
    char chunk[16384];
    size_t n;
    while (old && copied && (n = std::fread(chunk, 1, sizeof chunk, old)) > 0)
      copied = std::fwrite(chunk, 1, n, out) == n;
    if (old && std::ferror(old)) copied = false;
    if (old) std::fclose(old);
    if (!copied) {
      std::fclose(out);
      unlink(s->file_temp_path);
      return nullptr;
    }
  }
  std::snprintf(s->file_path, sizeof s->file_path, "%s", place);
  return out;
}

// Ends the job's file: synced and renamed over the file in its place. A job that could not be
// written whole leaves that file as it was and answers 1008.
Status output_file_finish(PrinterState* s, FILE* out) {
  bool written = std::fflush(out) == 0 && !std::ferror(out) && fsync(fileno(out)) == 0;
  written = std::fclose(out) == 0 && written;
  const bool placed = written && rename(s->file_temp_path, s->file_path) == 0;
  if (placed) {
    folder_sync(s->file_path);
  } else {
    unlink(s->file_temp_path);
    log_error("printer: the output file could not be written");
  }
  s->file_path[0] = 0;
  return placed ? STATUS_OK : STATUS_IO;
}

}  // namespace

PrinterState* printer_state() { return &g_printer; }

const char* printer_remembered_command() {
  print_commands_reap();
  return g_printer.command;
}
const char* printer_remembered_path() { return g_printer.output_path; }
uint32_t printer_remembered_paper() { return g_printer.remembered_paper; }

void printer_devices_set(const char* list) {
  std::snprintf(g_printer.devices, sizeof g_printer.devices, "%s", list ? list : "");
}

void printer_distortion_set(int32_t percent) { g_printer.distortion = percent; }

Status printer_open(PrintRequest* request, uint32_t mode) {
  PrinterState* s = &g_printer;
  print_commands_reap();
  if (s->out) {
    log_error("printer: printer is used");
    return STATUS_REFUSED;
  }
  s->row = 0;
  s->page_total = 1;
  s->page_counter = 0;
  s->stop_count = 0;
  s->document_page = 0;
  s->temporary = false;
  s->file_path[0] = 0;
  if (!request) {
    s->mode = kPrintPlainText;
    s->columns = 70;
    s->rows = 50;
    s->first_page = 0;
    s->last_page = kRangeEnd;
    s->out = printer_device_open(s->devices[0] ? s->devices : kDefaultDevices);
    if (s->out) return STATUS_OK;
    log_error("printer: cannot open printer device");
    return STATUS_DENIED;
  }
  s->mode = request->flags & ~(kPrintPrologDone | kPrintRotated);
  s->paper = request->paper;
  s->first_page = request->flags & kPrintPageRange ? request->first_page : 0;
  s->last_page = request->flags & kPrintPageRange ? request->last_page : kRangeEnd;
  const bool landscape = request->paper == kPaperA4Landscape;
  if (request->flags & kPrintLargePages) {
    s->columns = landscape ? 158 : 150;
    s->rows = 100;
  } else {
    s->columns = landscape ? 140 : 70;
    s->rows = 50;
  }
  request->columns = s->columns;
  request->rows = s->rows;
  s->remembered_paper = request->paper;
  if (request->flags & kPrintToFile) {
    std::snprintf(s->output_path, sizeof s->output_path, "%s", request->command);
    char path[kPrintTextSize];
    std::snprintf(path, sizeof path, "%s", request->command);
    expand_home(path);
    s->out = output_file_open(s, path, (mode & kPrintAppend) != 0);
    return s->out ? STATUS_OK : STATUS_DENIED;
  }
  std::snprintf(s->command, sizeof s->command, "%s", request->command);
  std::snprintf(s->temp_path, sizeof s->temp_path, "%s", kTempTemplate);
  const int file = mkstemp(s->temp_path);
  if (file < 0) return STATUS_IO;
  s->out = fdopen(file, "w");
  if (!s->out) {
    close(file);
    unlink(s->temp_path);
    return STATUS_IO;
  }
  s->temporary = true;
  return STATUS_OK;
}

void printer_text_line(const char* text) {
  PrinterState* s = &g_printer;
  if (!s->out) return;
  if (s->mode & kPrintPlainText) {
    if (s->row == 0) {
      s->row = 2;
      ++s->page_counter;
      s->in_range = printer_page_in_range(s);
    }
    if (s->in_range) std::fprintf(s->out, "%s\r\n", text);
    return;
  }
  if (s->row == 0) ps_prolog();
  if (s->in_range) show_row(s, text);
  s->stop_count = 0;
  s->row += 2;
}

void printer_end_page() {
  PrinterState* s = &g_printer;
  if (!s->out) return;
  if (s->mode & kPrintPlainText) {
    if (s->row != 0 && s->in_range) std::fputc(12, s->out);
  } else if (s->row != 0 && s->in_range) {
    ps_page_end();
  }
  s->row = 0;
  s->stop_count = 0;
}

Status printer_close() {
  PrinterState* s = &g_printer;
  if (!s->out) return STATUS_OK;
  if (!(s->mode & kPrintPlainText)) {
    if (s->row != 0 && s->in_range) ps_page_end();
    std::fputs("%%EOF\n", s->out);
  }
  FILE* out = s->out;
  s->out = nullptr;
  if (s->file_path[0]) return output_file_finish(s, out);
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  if (std::fclose(out) != 0 || !written) {
    if (s->temporary) {
      // A job cut short (a full disk) is never handed to the print command.
      s->temporary = false;
      unlink(s->temp_path);
    }
    log_error("printer: the print job could not be written");
    return STATUS_IO;
  }
  if (!s->temporary) return STATUS_OK;
  s->temporary = false;
  const pid_t pid = print_command_start(s->command, s->temp_path);
  if (pid < 0) {
    unlink(s->temp_path);
    print_command_ended(127);
    return STATUS_OK;
  }
  g_commands.push_back({pid, s->temp_path});
  return STATUS_OK;
}

void printer_abandon() {
  PrinterState* s = &g_printer;
  // A job cut short inside its close has no output open any more, only its file.
  if (!s->out && !s->file_path[0] && !s->temporary) return;
  if (s->out) std::fclose(s->out);
  s->out = nullptr;
  if (s->file_path[0]) unlink(s->file_temp_path);
  else if (s->temporary) unlink(s->temp_path);
  s->file_path[0] = 0;
  s->temporary = false;
  log_error("printer: a print job was cut short, nothing was printed");
}

Status printer_text_convert(const char* text, char* destination, uint32_t capacity) {
  if (!printer_postscript(&g_printer)) return text_encode(text, destination, capacity);
  if (capacity == 0) return STATUS_NONE;
  const auto* in = reinterpret_cast<const uint8_t*>(text ? text : "");
  uint32_t n = 0;
  while (*in && n + 1 < capacity) {
    uint8_t byte = *in++;
    if (byte == '\\' && *in) {
      const uint8_t x = *in++;
      if (char_class(x) & kCharTakesBase) {
        if (!*in) {
          destination[n] = 0;
          return STATUS_NONE;
        }
        const uint8_t y = *in++;
        const uint8_t pair = escape_pair(x, y);
        byte = pair ? pair : y;
      } else {
        static const char kFrom[] = "btnfr\\", kTo[] = "\b\t\n\f\r\\";
        const char* at = x ? std::strchr(kFrom, x) : nullptr;
        byte = x == '0' ? 0 : at ? uint8_t(kTo[at - kFrom]) : x;
      }
    }
    destination[n++] = char(byte);
  }
  destination[n] = 0;
  return n + 1 >= capacity && (n == 0 || destination[n - 1] != 0) ? STATUS_NONE : STATUS_OK;
}
