// A client's session with the HMI server.

struct UxUserSession {
  1: required string uid
  2: required string language
  3: required string userName
  4: required i8 userLevel
  5: required string clientIp
}
