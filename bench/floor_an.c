/* The least a switch-on report can do: open KAVLOR.DAT, read its 20 bytes,
   read the clock, one write of the report. The benchmark holds kavlor AN
   against it. Usage: floor_an DIR/ */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char name[4096];
  snprintf(name, sizeof name, "%sKAVLOR.DAT", argc > 1 ? argv[1] : "");
  unsigned char record[20];
  const int file = open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0 || read(file, record, sizeof record) != (ssize_t)sizeof record) {
    return 2;
  }
  close(file);
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  char line[128];
  const int length =
      snprintf(line, sizeof line, "Der Computer ist bereits seit %d:%02d in Betrieb (%c).\r\n",
               local.tm_hour, local.tm_min, record[1]);
  return write(1, line, (size_t)length) == length ? 0 : 1;
}
