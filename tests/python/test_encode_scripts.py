"""Encoding agrees with tiktoken and Hugging Face tokenizers on prose in every script group,
on texts that mix scripts, and on long single pieces of text outside ASCII."""

import pytest

from encode_support import PEER_MODELS, check_against_peers, long_piece, prose, script_groups

pytest.importorskip("tiktoken")
pytest.importorskip("tokenizers")

GROUPS = script_groups()


def mixed_texts():
    stems = ["zh", "ja", "ko", "ru", "el", "ar", "th", "hi", "latin"]
    first_lines = [prose(stem).splitlines()[0] for stem in stems]
    return [
        # Paragraph openings of every script, one after the other, with and without spaces.
        " ".join(first_lines),
        "".join(line[:40] for line in first_lines),
        # Scripts side by side inside one word, number or punctuation run.
        "中文English日本語Русский한국어ελληνικάالعربيةไทยहिन्दीTiếng",
        "第3章 第二十一条 ３４５６ ٣٤٥ १२३ ๑๒๓ Ⅻ½²",
        "「……」《》！？——，。、；：“”‘’ 🙂👍🏽 🇨🇳🇯🇵 ‼️ ©️",
        # Code with comments and strings in other scripts.
        'def 问候(名字):\n    # 打印问候语\n    print(f"你好，{名字}！")  # Привет\n'
        '    return "こんにちは" + 名字\n\nΣ = sum(α * β for α, β in zip(x, y))  # σύνολο\n',
    ]


def long_pieces():
    """Single pieces on both sides of the short-piece limits, up to 100 KB."""
    sizes = [30, 33, 63, 66, 129, 1000, 20_000, 100_000]
    return [long_piece(kind, size) for kind in ("CJK", "emoji", "one letter") for size in sizes]


CASES = {
    **GROUPS,
    "mixed scripts": mixed_texts(),
    "long pieces": long_pieces(),
}


@pytest.mark.parametrize("group", list(CASES))
@pytest.mark.parametrize("name", PEER_MODELS)
def test_scripts_match_peers(name, group):
    texts = CASES[group]
    assert texts and all(texts)
    check_against_peers(name, texts)
