"""The 20-byte record and its six-byte real, for the Python tests and the benchmark."""

import math
import struct

RECORD_SIZE = 20


def encode_real(value):
    """The six-byte real of a value with at most 40 significant bits."""
    if value == 0:
        return bytes(6)
    fraction, exponent = math.frexp(abs(value))
    mantissa = fraction * 2 ** 40
    if mantissa != int(mantissa):
        raise ValueError(f"{value} needs more than 40 bits")
    field = (int(mantissa) & ((1 << 39) - 1)) | ((1 << 39) if value < 0 else 0)
    return bytes([exponent + 128]) + field.to_bytes(5, "little")


def decode_real(six):
    if six[0] == 0:
        return 0.0
    field = int.from_bytes(six[1:6], "little")
    sign = -1.0 if field >> 39 else 1.0
    return sign * (1 + (field & ((1 << 39) - 1)) / 2.0 ** 39) * 2.0 ** (six[0] - 129)


def record_bytes(status, hour, minute, second, day, month, year, total=0.0):
    """A record; total is hours or the six bytes as they are to be stored."""
    six = bytes(total) if isinstance(total, (bytes, bytearray)) else encode_real(total)
    return bytes([1, ord(status)]) + struct.pack("<6h", hour, minute, second, day, month, year) + six


def fields(data):
    """Status character, (hour, minute, second, day, month, year) and total hours."""
    return data[1:2].decode("latin-1"), struct.unpack("<6h", data[2:14]), decode_real(data[14:20])
