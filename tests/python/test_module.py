from sorn_tokenizer import _accel


def test_build_tag():
    assert _accel.__build_tag__ == "sorn-core 1.0.1"
