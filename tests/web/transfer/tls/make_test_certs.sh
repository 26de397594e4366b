#!/usr/bin/env bash
# Makes, in DIR, a test CA and the server certificates the TLS tests need, all with openssl:
#   ca.pem/ca.der        the test CA (trusted only inside the tests' own Wine prefix)
#   good.pem/.key        "localhost", signed by the CA
#   wrongname.pem/.key   "other.invalid", signed by the CA
#   selfsigned.pem/.key  "localhost", signed by itself
#   expired.pem/.key     "localhost", signed by the CA, valid only in 2020
# Usage: make_test_certs.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir/ca"
cd "$dir"
q() { "$@" >/dev/null 2>&1 || { echo "make_test_certs: $* failed" >&2; "$@"; exit 1; }; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3 -subj "/CN=Pictavo test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
q openssl x509 -in ca.pem -outform DER -out ca.der
leaf() {  # name dns [ca args...]
  local name=$1 dns=$2; shift 2
  q openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$dns" \
    -addext "subjectAltName=DNS:$dns" -addext "extendedKeyUsage=serverAuth"
}
sign() {  # name
  q openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 -out "$1.pem" -copy_extensions copy
}
leaf good localhost && sign good
leaf wrongname other.invalid && sign wrongname
q openssl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.pem -days 3 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth"
# "openssl x509 -req" cannot date a certificate in the past; "openssl ca" can.
leaf expired localhost
touch ca/index.txt
echo 1000 > ca/serial
cat > ca/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = $dir/ca/index.txt
new_certs_dir = $dir/ca
serial = $dir/ca/serial
default_md = sha256
policy = anything
copy_extensions = copy
unique_subject = no
[anything]
commonName = supplied
CNF
q openssl ca -batch -config ca/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem -notext \
  -startdate 20200101000000Z -enddate 20200201000000Z
