"""Code-oriented byte-level BPE tokenizer; the native work lives in `_accel`."""

from . import _accel

__all__ = ["_accel"]
