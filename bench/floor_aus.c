/* The least a switch-off save can do with the same power-cut guarantee as
   kavlor AUS: KAVLOR.BAK becomes the old KAVLOR.DAT by a hard link renamed
   over it, the directory is synced, the new record goes to a synced
   temporary file renamed over KAVLOR.DAT, and the directory is synced
   again; then one write of the report. Usage: floor_aus DIR/ */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* path = argc > 1 && argv[1][0] != '\0' ? argv[1] : "./";
  const int directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return 2;
  }
  unsigned char record[20];
  const int file = openat(directory, "KAVLOR.DAT", O_RDONLY | O_CLOEXEC);
  if (file < 0 || read(file, record, sizeof record) != (ssize_t)sizeof record) {
    return 2;
  }
  close(file);
  if (record[1] != 'a') {
    return 4;
  }
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  record[1] = 'l';
  const short stamp[6] = {(short)local.tm_hour,      (short)local.tm_min,
                          (short)local.tm_sec,       (short)local.tm_mday,
                          (short)(local.tm_mon + 1), (short)(local.tm_year + 1900)};
  memcpy(record + 2, stamp, sizeof stamp);
  if (linkat(directory, "KAVLOR.DAT", directory, "KAVLOR.BAK.tmp", 0) != 0 ||
      renameat(directory, "KAVLOR.BAK.tmp", directory, "KAVLOR.BAK") != 0 ||
      fsync(directory) != 0) {
    return 5;
  }
  const int temporary =
      openat(directory, "KAVLOR.DAT.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (temporary < 0 || write(temporary, record, sizeof record) != (ssize_t)sizeof record ||
      fsync(temporary) != 0 || close(temporary) != 0 ||
      renameat(directory, "KAVLOR.DAT.tmp", directory, "KAVLOR.DAT") != 0 ||
      fsync(directory) != 0) {
    return 101;
  }
  char line[128];
  const int length = snprintf(line, sizeof line, "Der Computer war seit %d:%02d in Betrieb.\r\n",
                              local.tm_hour, local.tm_min);
  return write(1, line, (size_t)length) == length ? 0 : 1;
}
